#!/usr/bin/env python3
"""Random mod sets for the load-order test, and the check of the program's answers.

gen DIR COUNT SEED: writes DIR/setNNN/mods with mod folders and zip files (Info-ZIP zip and
python's zipfile) whose manifests hold random dependencies, load_after and load_before, and
sometimes DIR/setNNN/enabled.json with the player's list.

check DIR: reads DIR/setNNN/result.json ({"order": [...], "cycle": [...]}) written by the program
and compares it with an independent solution: mods with a missing required dependency drop out,
the members of strongly connected components (and self loops) among the mods that cannot be
sorted are the cycle mods, and the order is networkx's lexicographical topological sort keyed by
(position, id). Prints every difference and exits with 1 when there is one.
"""
import json
import os
import random
import subprocess
import sys
import zipfile

import networkx as nx


def manifest(mod_id, deps, after, before):
    return {
        "manifest": 1, "id": mod_id, "name": "Mod " + mod_id, "version": "1.0.0",
        "authors": ["Test"], "license": "MIT", "game": "*",
        "dependencies": {d: {"version": "*", "optional": o} for d, o in deps},
        "load_after": after, "load_before": before,
    }


def gen(root, count, seed):
    rng = random.Random(seed)
    for n in range(count):
        set_dir = os.path.join(root, "set%03d" % n)
        mods_dir = os.path.join(set_dir, "mods")
        os.makedirs(mods_dir)
        size = rng.randint(1, 9)
        ids = ["m" + "".join(rng.choice("abcdefgh") for _ in range(2)) + str(i) for i in range(size)]
        unknown = ["zz_gone"]
        for mod_id in ids:
            others = [i for i in ids if i != mod_id] + (unknown if rng.random() < 0.1 else [])
            pick = lambda p: [o for o in others if rng.random() < p]
            deps = [(d, rng.random() < 0.4) for d in pick(0.12)]
            taken = {d for d, _ in deps}
            after = [o for o in pick(0.15) if o not in taken]
            taken |= set(after)
            before = [o for o in pick(0.12) if o not in taken]
            text = json.dumps(manifest(mod_id, deps, after, before))
            kind = rng.choices(["folder", "infozip", "zipfile"], weights=[9, 2, 9])[0]
            if kind == "folder":
                os.makedirs(os.path.join(mods_dir, mod_id))
                with open(os.path.join(mods_dir, mod_id, "mod.json"), "w") as f:
                    f.write(text)
            elif kind == "zipfile":
                with zipfile.ZipFile(os.path.join(mods_dir, mod_id + ".zip"), "w", zipfile.ZIP_DEFLATED) as z:
                    z.writestr("mod.json", text)
            else:
                work = os.path.join(set_dir, "work", mod_id)
                os.makedirs(work)
                with open(os.path.join(work, "mod.json"), "w") as f:
                    f.write(text)
                subprocess.run(["zip", "-q", "-X", os.path.join(os.path.abspath(mods_dir), mod_id + ".zip"),
                                "mod.json"], cwd=work, check=True)
        if rng.random() < 0.5:
            enabled = [i for i in ids if rng.random() < 0.8]
            rng.shuffle(enabled)
            if rng.random() < 0.2:
                enabled.insert(rng.randint(0, len(enabled)), "zz_gone")
            if enabled and rng.random() < 0.2:
                enabled.append(enabled[0])
            with open(os.path.join(set_dir, "enabled.json"), "w") as f:
                json.dump(enabled, f)


def solve(mods, enabled):
    installed = sorted(mods)
    position = {}
    for mod_id in (enabled if enabled is not None else installed):
        position.setdefault(mod_id, len(position))
    remaining = {i for i in position if i in mods}
    cycle = set()

    def drop_missing():
        changed = True
        while changed:
            changed = False
            for mod_id in sorted(remaining):
                if any(not o and d not in remaining for d, o in mods[mod_id]["deps"]):
                    remaining.discard(mod_id)
                    changed = True

    drop_missing()
    while True:
        g = nx.DiGraph()
        g.add_nodes_from(remaining)
        for mod_id in remaining:
            m = mods[mod_id]
            for d, _ in m["deps"]:
                if d in remaining:
                    g.add_edge(d, mod_id)
            for a in m["after"]:
                if a in remaining:
                    g.add_edge(a, mod_id)
            for b in m["before"]:
                if b in remaining:
                    g.add_edge(mod_id, b)
        if nx.is_directed_acyclic_graph(g):
            order = list(nx.lexicographical_topological_sort(g, key=lambda n: (position[n], n)))
            return order, sorted(cycle)
        # Mods that cannot be sorted: what is left after taking away every mod with no
        # predecessor left, again and again.
        stuck = g.copy()
        while True:
            free = [n for n in stuck if stuck.in_degree(n) == 0]
            if not free:
                break
            stuck.remove_nodes_from(free)
        on_cycle = set()
        for component in nx.strongly_connected_components(stuck):
            if len(component) > 1 or any(stuck.has_edge(n, n) for n in component):
                on_cycle |= component
        cycle |= on_cycle
        remaining.difference_update(on_cycle)
        drop_missing()


def check(root):
    failures = 0
    sets = sorted(d for d in os.listdir(root) if d.startswith("set"))
    for name in sets:
        set_dir = os.path.join(root, name)
        mods = {}
        mods_dir = os.path.join(set_dir, "mods")
        for entry in os.listdir(mods_dir):
            path = os.path.join(mods_dir, entry)
            if entry.endswith(".zip"):
                with zipfile.ZipFile(path) as z:
                    m = json.loads(z.read("mod.json"))
            else:
                with open(os.path.join(path, "mod.json")) as f:
                    m = json.load(f)
            mods[m["id"]] = {
                "deps": [(d, v["optional"]) for d, v in m["dependencies"].items()],
                "after": m["load_after"], "before": m["load_before"],
            }
        enabled = None
        if os.path.exists(os.path.join(set_dir, "enabled.json")):
            with open(os.path.join(set_dir, "enabled.json")) as f:
                enabled = json.load(f)
        with open(os.path.join(set_dir, "result.json")) as f:
            result = json.load(f)
        order, cycle = solve(mods, enabled)
        if result["order"] != order or sorted(result["cycle"]) != cycle:
            failures += 1
            print("%s: program order %s cycle %s, expected order %s cycle %s"
                  % (name, result["order"], sorted(result["cycle"]), order, cycle))
    print("%d sets checked, %d differ" % (len(sets), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "gen":
        gen(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(check(sys.argv[2]))
