/*
 * Turns the editor's results and values into short German or English sentences for the user. A
 * refused command goes through plain_refusal, which chooses by the kind of refusal and hands on to
 * sim_reason for the simulation's reasons or to message_test when the message text has to decide.
 * File errors take two steps: open_problem or save_problem sorts the failure into a FileProblem,
 * and file_problem_text words it. with_detail adds the technical text for experts. Many choices
 * look for phrases in English messages, so rewording such a message silently leads to a more
 * general sentence.
 */
#include <vlk/core/files.hpp>
#include <vlk/editor_ui/plain.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <system_error>
#include <utility>
#include <vlk/core/format.hpp>

namespace vlk::editor_ui {
namespace {

using editor::CellKind;
using editor::Refusal;
using editor::Surface;
using editor::SurfaceRefusal;
using Reason = sim::cmd::Reason;

// One text in both languages. The views own nothing, so they have to point at text that outlives
// them, such as the literals used here.
struct Text {
  std::string_view de;
  std::string_view en;
};

// Any language other than German gives the English text.
std::string say(Text text, Lang lang) { return std::string(lang == Lang::de ? text.de : text.en); }

// Case counts: "Track" is not found by a search for "track".
bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Indexed by forest stage, which counts from 0 while the young forests are numbered from 1: stage
// 0 reads "Young forest 1" and stage 3 "Tall forest". forest_stage_label clamps to these four, so
// a new row needs a new limit there.
constexpr Text kStages[4] = {
    {"Junger Wald 1", "Young forest 1"},
    {"Junger Wald 2", "Young forest 2"},
    {"Junger Wald 3", "Young forest 3"},
    {"Hoher Wald", "Tall forest"},
};

constexpr Text kOccupiedTrack{"Hier liegt ein Gleis oder eine Straße. Erst abreißen.",
                              "A track or road lies here. Demolish first."};
// This text and the next serve both sim_reason and plain_refusal, so the same cause reads the same
// whether the simulation or the editor refused.
constexpr Text kCatalogueFull{"Kartenspeicher voll.", "The map's catalogue is full."};
constexpr Text kSubsidiaryFull{"Filialtabelle voll.", "The subsidiary table is full."};
constexpr Text kOutside{"Außerhalb der Karte.", "Outside the map."};

// Words the code that comes with Reason::building_refused. Several codes share a sentence, and a
// code without a row gets the general one at the end.
Text building_code(std::int32_t code) {
  switch (code) {
    case -80:
    case -4:
    case -3: return {"Platz nicht frei oder nicht bebaubar.", "The cells are not free or not buildable."};
    case -20: return {"Zu hoch für diese Stelle.", "Too high for this place."};
    case -15: return {"Alle Häfen sind vergeben.", "All ports are taken."};
    case -14: return {"Es gibt schon einen Flughafen.", "There is already an airport."};
    case -13:
    case -12:
    case -10: return {"Der Hang passt nicht.", "The slope does not fit."};
    case -6: return {"Keine passende Ebene.", "No fitting level."};
    case -1: return {"Braucht Wasser am Ufer.", "Needs water at the shore."};
    default: return {"Das Gebäude passt hier nicht hin.", "The building does not fit here."};
  }
}

// Why the slope tool refused, by the game's message number; nothing for a number it does not give.
std::optional<Text> slope_refusal(const sim::cmd::Result& sim) {
  // message_b is read only together with a message_a of 20. For any other value the caller goes on
  // to its own table.
  if (sim.message_a != 20) return std::nullopt;
  switch (sim.message_b) {
    case 72:
      // The fourth and first cell named here and in the road text below follow the same rule as
      // the text for 124, where an upward slope ends on the clicked cell and a downward one starts
      // there. A change to that rule touches all three.
      return Text{
          "Kein Gleisende führt in die Rampe. Den Pfeil in Richtung des Gleises wählen und hinter seinem Ende "
          "klicken: nach links oben oder rechts oben auf das vierte Feld, nach links unten oder rechts unten "
          "auf das erste.",
          "No track end leads into the slope. Choose the arrow along the track and click past its end: on "
          "the fourth cell for upper left or upper right, on the first for lower left or lower right."};
    case 73:
      return Text{
          "Kein Straßenende führt in die Rampe. Den Pfeil in Richtung der Straße wählen und hinter ihrem Ende "
          "klicken: nach links oben oder rechts oben auf das vierte Feld, nach links unten oder rechts unten "
          "auf das erste.",
          "No road end leads into the slope. Choose the arrow along the road and click past its end: on the "
          "fourth cell for upper left or upper right, on the first for lower left or lower right."};
    case 74:
      return Text{"Auf einem der vier Felder liegt schon eine Rampe.",
                  "A slope already lies on one of the four cells."};
    case 75:
      return Text{"Über einem der vier Felder liegt ein Gleis oder eine Straße.",
                  "A track or road runs above one of the four cells."};
    case 124:
      return Text{
          "Die vier Felder der Rampe sind nicht frei: Dort darf kein Gleis, keine Straße, kein Gebäude und kein "
          "Gelände über der Rampe liegen. Eine Rampe nach links oben oder rechts oben endet auf dem angeklickten "
          "Feld, eine nach links unten oder rechts unten beginnt dort.",
          "The slope's four cells are not free: no track, road, building or ground above the slope may lie there. "
          "A slope to the upper left or right ends on the clicked cell, one to the lower left or right starts on it."};
    case 96: return Text{"Eine Rampe kann nicht über Wasser liegen.", "A slope cannot lie over water."};
    case 100:
      // The highest level is part of the wording, in both languages, and does not follow a
      // constant.
      return Text{"Zu hoch: Eine Rampe beginnt höchstens auf Ebene 10.",
                  "Too high: a slope starts at level 10 at most."};
    case 57: return Text{"Hier liegt keine Rampe.", "There is no slope here."};
    case 76: return Text{"Hier liegt keine Gleisrampe.", "There is no rail slope here."};
    case 77: return Text{"Hier liegt keine Straßenrampe.", "There is no road slope here."};
    case 99: return Text{"Auf der Rampe steht ein Fahrzeug.", "A vehicle stands on the slope."};
    // No value lets sim_reason fall back to its general sentence for start_refused.
    default: return std::nullopt;
  }
}

// Tries the most precise source first: the slope tool's number, then the reason, then words in the
// message, then a general sentence. It therefore has an answer for every result.
Text sim_reason(const sim::cmd::Result& sim, std::string_view message) {
  // The slope tool's refusals say which of its rules the click broke; the command names itself first.
  if (sim.reason == Reason::start_refused && message.starts_with("track_slope"))
    if (const std::optional<Text> slope = slope_refusal(sim)) return *slope;
  // A start_refused also arrives here when another command reported it or when the slope number
  // has no sentence of its own.
  switch (sim.reason) {
    case Reason::slot_occupied: return {"Dieses Fahrzeug steht schon auf der Karte.", "This vehicle is already on the map."};
    case Reason::slot_empty: return {"Erst ein Fahrzeug wählen oder kaufen.", "Choose or buy a vehicle first."};
    case Reason::on_map: return {"Das Fahrzeug steht schon auf der Karte.", "The vehicle is already on the map."};
    case Reason::slope_or_switch: return {"Nicht auf einer Rampe, Weiche oder Kreuzung.", "Not on a slope, switch or crossing."};
    case Reason::wrong_piece: return {"Hier liegt kein passendes Gleis.", "No fitting track here."};
    case Reason::cell_occupied: return {"Platz belegt. Erst abreißen.", "The place is occupied. Demolish first."};
    case Reason::layout_failed: return {"So lässt sich die Strecke nicht bauen.", "The line cannot be built this way."};
    case Reason::no_vehicle: return {"Hier ist kein Fahrzeug.", "No vehicle here."};
    case Reason::bus_in_train_tool: return {"Ein Bus fährt auf der Straße, nicht auf Gleisen.", "A bus runs on roads, not on rails."};
    case Reason::train_in_bus_tool: return {"Ein Zug fährt auf Gleisen, nicht auf der Straße.", "A train runs on rails, not on roads."};
    case Reason::project_train: return {"Die Züge der Super-Projekte setzt das Spiel selbst.", "The game places the Super Project trains itself."};
    case Reason::stage_refused: return {"Der Bahnhof lässt sich so nicht ändern.", "The station cannot be changed that way."};
    case Reason::catalogue_full: return kCatalogueFull;
    case Reason::start_refused: return {"Hier kann der Bau nicht beginnen.", "Building cannot start here."};
    case Reason::position_refused: return {"Der Bahnhof passt hier nicht hin.", "The station does not fit here."};
    case Reason::record_failed: return {"Alle Bahnhöfe oder Haltestellen sind vergeben.", "All stations or stops are taken."};
    // This reason covers many causes, so the code in the result picks the sentence.
    case Reason::building_refused: return building_code(sim.code);
    case Reason::no_materials: return {"Zu wenig Baumaterial in der Nähe.", "Not enough building material nearby."};
    case Reason::no_ground: return {"Hier ist kein Boden.", "There is no ground here."};
    case Reason::subsidiary_table_full: return kSubsidiaryFull;
    case Reason::under_construction: return {"Hier wird noch gebaut.", "This is still under construction."};
    case Reason::no_track: return {"Hier liegt kein Gleis.", "There is no track here."};
    // Reasons without a row are not an error: the message text below decides.
    default: break;
  }
  // Tested before "blocked", so a message that holds both words is explained by the unsuitable
  // site.
  if (has(message, "unsuitable"))
    return {"Der Ort passt nicht für das Projekt (kein freier Platz auf der Linie).",
            "The site does not suit the project (no free place along the line)."};
  if (has(message, "blocked"))
    return {"Die Linie ist blockiert und kann nicht fertig werden.", "The line is blocked and cannot be finished."};
  return {"Das Spiel erlaubt das hier nicht.", "The game does not allow that here."};
}

// Chooses by the wording of the message; the first match wins, so the order of the tests counts.
// Command names have to stand at the start, the other phrases may stand anywhere.
Text message_test(std::string_view m) {
  // The scenario tool's commands name themselves first.
  if (m.starts_with("set_map_name"))
    return {"Der Kartenname hat höchstens 16 Zeichen, die das Spiel darstellen kann.",
            "The map name has at most 16 characters that the game can show."};
  // The range is written into the sentence, like the 16 characters above and the 5 to 220 of the
  // economy index below. If a command's check changes, its text here has to be changed by hand.
  if (m.starts_with("set_scenario_profile"))
    return {"Das Szenario-Profil ist eine Zahl von 1 bis 10.", "The scenario profile is a number from 1 to 10."};
  if (m.starts_with("set_start_camera"))
    return {"Die Startansicht liegt außerhalb der Karte oder ihrer Ebenen.",
            "The start view lies outside the map or its levels."};
  if (m.starts_with("set_loan"))
    return {"Der Kredit braucht einen Betrag und Zins im erlaubten Bereich und ein echtes Datum.",
            "The loan needs an amount and rate within range and a real date."};
  if (m.starts_with("set_stammkapital"))
    return {"Das Stammkapital liegt außerhalb des erlaubten Bereichs.", "The Stammkapital is out of range."};
  if (m.starts_with("set_economy_index"))
    return {"Der Konjunktur-Index ist eine Zahl von 5 bis 220.", "The economy index is a number from 5 to 220."};
  if (has(m, "roof would reach")) return {"Hochhaus zu hoch für diese Stelle.", "The high-rise is too tall for this place."};
  if (has(m, "no tower here")) return {"Hier ist kein Hochhaus.", "No high-rise here."};
  if (has(m, "portals only")) return {"Portale nur am Kartenrand.", "Portals only at the map edge."};
  // Two wordings of the message lead to the same advice.
  if (has(m, "clear it first") || has(m, "is not empty"))
    return {"Das Projekt ist schon gesetzt. Erst entfernen.", "The project is already set. Clear it first."};
  if (has(m, "same direction")) return {"Beide Projekte hätten dieselbe Linie.", "Both projects would have the same line."};
  if (has(m, "void row")) return {"Diesen Stapel verwendet die Karte nicht.", "The map does not use this stack."};
  // Stands after the command names, so a set_start_camera message that also holds this phrase
  // keeps its more precise sentence.
  if (has(m, "outside the map")) return kOutside;
  return {"Das geht hier nicht.", "That is not possible here."};
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point to a
// new surface. A value without a case gives "?".
std::string surface_label(Surface surface, Lang lang) {
  switch (surface) {
    case Surface::open_land: return say({"Freies Land", "Open land"}, lang);
    case Surface::field: return say({"Feld", "Farmland"}, lang);
    case Surface::forest: return say({"Wald", "Forest"}, lang);
    case Surface::own_land: return say({"Gekauftes Land", "Bought land"}, lang);
    case Surface::houses: return say({"Kleine Häuser", "Small houses"}, lang);
    case Surface::apartments: return say({"Wohnblöcke", "Apartment blocks"}, lang);
  }
  return "?";
}

// Longer text to go with surface_label. A value without a case gives an empty string here, not
// "?".
std::string surface_hint(Surface surface, Lang lang) {
  switch (surface) {
    case Surface::open_land:
      return say({"Unbebautes Land. Die Stadt baut hier Häuser.", "Unbuilt land. The town builds houses here."}, lang);
    case Surface::field:
      return say({"Acker. Die Stadt baut auch darauf.", "Farmland. The town builds on it too."}, lang);
    case Surface::forest:
      return say({"Wald; junger Wald wächst im Spiel alle zwei Stunden nach.",
                  "Forest; young forest grows every two hours in the game."},
                 lang);
    case Surface::own_land:
      return say({"Land der Spielerfirma; Baumaterial und Lager brauchen es.",
                  "Land of the player's company; building material and storage need it."},
                 lang);
    case Surface::houses:
      return say({"Kleine Häuser, wie die Stadt sie baut.", "Small houses as the town builds them."}, lang);
    case Surface::apartments:
      return say({"Wohnblöcke, wie die Stadt sie baut; daraus wachsen Hochhäuser.",
                  "Apartment blocks as the town builds them; high-rises grow from them."},
                 lang);
  }
  return {};
}

// A stage out of range takes the nearest text: -1 reads as stage 0 and 7 as stage 3.
std::string forest_stage_label(std::int32_t stage, Lang lang) {
  return say(kStages[std::clamp(stage, 0, 3)], lang);
}

// surface_refusal_text and describe_cell_text set these labels into sentences, so they are bare
// names without a full stop. The six kinds that are also surfaces repeat the words of
// surface_label; keep the two in step.
std::string cell_kind_label(CellKind kind, Lang lang) {
  switch (kind) {
    case CellKind::empty: return say({"nichts", "nothing"}, lang);
    case CellKind::open_land: return say({"Freies Land", "Open land"}, lang);
    case CellKind::field: return say({"Feld", "Farmland"}, lang);
    case CellKind::forest: return say({"Wald", "Forest"}, lang);
    case CellKind::own_land: return say({"Gekauftes Land", "Bought land"}, lang);
    case CellKind::slope: return say({"Hang", "Slope"}, lang);
    case CellKind::water: return say({"Wasser", "Water"}, lang);
    case CellKind::other_ground: return say({"Sonderboden", "Special ground"}, lang);
    case CellKind::houses: return say({"Kleine Häuser", "Small houses"}, lang);
    case CellKind::apartments: return say({"Wohnblöcke", "Apartment blocks"}, lang);
    case CellKind::tower: return say({"Hochhaus", "High-rise"}, lang);
    case CellKind::factory: return say({"Fabrik", "Factory"}, lang);
    case CellKind::factory_yard: return say({"Fabrikhof", "Factory yard"}, lang);
    case CellKind::building: return say({"Gebäude", "Building"}, lang);
  }
  return "?";
}

// Gives one sentence for a refused command and an empty string when nothing was refused. The
// message steers the choice but is not shown itself; a caller that wants it for experts can add it
// through with_detail.
std::string plain_refusal(const editor::Result& result, Lang lang) {
  const std::string_view m = result.message;
  // Tested ahead of the kind of refusal, so this sentence wins whichever kind the command
  // reported.
  if (has(m, "piles lie only"))
    return say({"Baumaterial nur auf eigenem Land oder einem Fabrikhof.",
                "Building material only on own land or a factory yard."},
               lang);
  switch (result.refusal) {
    case Refusal::none: return {};
    case Refusal::not_in_editor: return say({"Im Editor nicht möglich.", "Not possible in the editor."}, lang);
    case Refusal::catalogue_full:
      // Two causes share this kind. With this phrase the map already uses more stacks than the
      // original holds, so the advice is to remove buildings; otherwise the catalogue is simply
      // full.
      if (has(m, "unlimited catalogue off"))
        return say({"Die Karte nutzt mehr Zellstapel, als das Original fasst. Erst Gebäude entfernen.",
                    "The map uses more cell stacks than the original holds. Remove buildings first."},
                   lang);
      return say(kCatalogueFull, lang);
    case Refusal::table_full:
      // The message tells which table is meant; for any but the subsidiary table the text stays
      // general.
      return has(m, "subsidiary") ? say(kSubsidiaryFull, lang) : say({"Tabelle voll.", "The table is full."}, lang);
    case Refusal::sim_refused: return say(sim_reason(result.sim, m), lang);
    case Refusal::occupied:
      // With either word in the message the sentence speaks of a track or road alone; without them
      // it names a building or a track, as the cause is not known more closely.
      if (has(m, "track") || has(m, "station")) return say(kOccupiedTrack, lang);
      return say({"Hier steht ein Gebäude oder liegt ein Gleis. Erst abreißen.",
                  "A building or track is in the way. Demolish first."},
                 lang);
    case Refusal::terrain_conflict:
      return say({"Die Höhen lassen sich hier nicht verbinden.", "The heights cannot be joined here."}, lang);
    // A bad argument can mean many things, so it leaves the switch and message_test reads the
    // message.
    case Refusal::invalid_argument: break;
  }
  return say(message_test(m), lang);
}

// The cell is used for the building case alone, where the sentence names what stands there.
// SurfaceRefusal::none gives an empty string.
std::string surface_refusal_text(SurfaceRefusal refusal, const editor::CellInfo& cell, Lang lang) {
  switch (refusal) {
    case SurfaceRefusal::outside: return say(kOutside, lang);
    case SurfaceRefusal::not_flat: return say({"Nur auf ebenem Land.", "Only on flat land."}, lang);
    case SurfaceRefusal::water:
      return say({"Hier ist Wasser. Das Gelände-Werkzeug macht daraus Land.",
                  "This is water. The terrain tool turns it into land."},
                 lang);
    case SurfaceRefusal::building:
      // For a factory this reads "In the way: Factory. Demolish first."
      return fmt::format("{} {}{}", say({"Hier steht:", "In the way:"}, lang), cell_kind_label(cell.kind, lang),
                         say({". Erst abreißen.", ". Demolish first."}, lang));
    case SurfaceRefusal::track:
      return say({"Hier liegt ein Gleis oder eine Straße. Boden darunter nur im Expertenmodus.",
                  "A track or road lies here. Ground under it only in expert mode."},
                 lang);
    case SurfaceRefusal::none: break;
  }
  return {};
}

// One unit is ten DM: 1234567 units give "12,345,670 DM" in English and "12.345.670 DM" in German.
std::string money_text(std::int64_t units, Lang lang) {
  constexpr std::int64_t kLimit = 100'000'000'000'000'000;  // far beyond any stored value
  // Clamped before the multiplication: the limit of 10^17 times ten is 10^18, which fits into 64
  // bits, while a larger input could overflow. The same bound keeps the negation in the next line
  // within range.
  const std::int64_t dm = std::clamp(units, -kLimit, kLimit) * 10;
  const std::string digits = std::to_string(dm < 0 ? -dm : dm);
  // The sign is kept apart from the digits, so that the grouping below counts digits only.
  std::string out = units < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where the number of digits left is a multiple of three. The eight digits
    // of 12345670 get one before position 2 (six left) and one before position 5 (three left). The
    // test for i > 0 keeps a six-digit number from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += lang == Lang::de ? '.' : ',';
    out += digits[i];
  }
  return out + " DM";
}

// Returns no value when the options are acceptable. check_scenario_options makes that decision;
// the code here only chooses the sentence.
std::optional<std::string> scenario_options_refusal(const editor::ScenarioOptions& options, Lang lang, bool expert) {
  const std::optional<std::string> problem = editor::check_scenario_options(options);
  if (!problem) return std::nullopt;
  // The cash is checked again to tell the two causes apart. If it is absent or within range, the
  // problem is put down to the date; if both are wrong, the cash is named.
  const bool cash_out =
      options.start_cash && (*options.start_cash < 0 || *options.start_cash > editor::ScenarioOptions::kMaxCash);
  const std::string plain =
      cash_out ? fmt::format("{} {}.", say({"Startkapital nur von 0 bis", "Start cash only from 0 to"}, lang),
                             money_text(editor::ScenarioOptions::kMaxCash, lang))
               : say({"Das Startdatum braucht ein Jahr von 1 bis 999 und einen Tag, den es im Kalender gibt.",
                      "The start date needs a year from 1 to 999 and a day the calendar has."},
                     lang);
  return with_detail(plain, *problem, expert);
}

// Joins the parts that are known: path, sentence, file, reason, state on disk. A missing AV.DAT in
// the folder maps/X reads "maps/X: not a map or save folder, file missing: AV.DAT". An empty part
// is left out together with its separator.
std::string file_problem_text(const FileProblem& problem, Lang lang, bool expert) {
  std::string plain = problem.path.empty() ? std::string() : problem.path + ": ";
  switch (problem.kind) {
    case FileFailure::not_found: plain += say({"nicht gefunden", "not found"}, lang); break;
    case FileFailure::not_a_map:
      plain += say({"kein Karten- oder Spielstandordner", "not a map or save folder"}, lang);
      // open_problem names a file when one is missing from the folder, but none when the path is
      // not a folder at all; the addition fits the first case only.
      if (!problem.file.empty()) plain += say({", Datei fehlt", ", file missing"}, lang);
      break;
    case FileFailure::unreadable: plain += say({"Datei nicht lesbar", "file cannot be read"}, lang); break;
    case FileFailure::no_package_map:
      plain += say({"Das Mod-Paket enthält keine Karte (maps/<Ordner>/map.json).",
                    "The mod package holds no map (maps/<folder>/map.json)."},
                   lang);
      break;
    case FileFailure::write_failed: plain += say({"Schreiben fehlgeschlagen", "writing failed"}, lang); break;
    case FileFailure::other:
      plain += say({"Karte beschädigt oder nicht lesbar", "map damaged or unreadable"}, lang);
      break;
  }
  if (!problem.file.empty()) plain += ": " + problem.file;
  if (!problem.reason.empty()) plain += ": " + problem.reason;
  // Set off by a semicolon, because it tells what is on the disk now and not why the action
  // failed. save_problem fills it in, open_problem leaves it empty.
  if (!problem.on_disk.empty()) plain += "; " + problem.on_disk;
  return with_detail(plain, problem.technical, expert);
}

// Finds out why a map or save could not be opened. The path itself is examined first, as a missing
// folder explains the failure better than the files that could not be read from it; the report is
// consulted after that.
FileProblem open_problem(const std::filesystem::path& path, const save::IoReport& report, std::string technical) {
  FileProblem problem{FileFailure::other, path.string(), {}, {}, std::move(technical), {}};
  // Links are followed, so a link to a folder passes as a folder and a link to a file does not.
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  if (there && there->kind == files::Kind::missing) {
    problem.kind = FileFailure::not_found;
    return problem;
  }
  // Also taken when looking at the path failed. there has to be tested before it is dereferenced,
  // in this condition and in the one above.
  if (!there || there->kind != files::Kind::folder) {
    problem.kind = FileFailure::not_a_map;
    return problem;
  }
  // Without a failure of the original files the kind stays "other", which reads as a damaged or
  // unreadable map.
  if (!report.original_failed) return problem;
  // The reading gives up when the last file of a map (AV.DAT) or of a save (CJ.DAT) is missing
  // or cannot be read.
  for (const save::FileIssue& issue : report.issues) {
    // Issues with other files are passed over, as they do not explain why the reading gave up.
    if (issue.file != "AV.DAT" && issue.file != "CJ.DAT") continue;
    if (issue.kind == save::IssueKind::missing) problem.kind = FileFailure::not_a_map;
    if (issue.kind == save::IssueKind::unreadable) problem.kind = FileFailure::unreadable;
    // Neither missing nor unreadable: the search goes on, and the file is not named. Otherwise the
    // first match ends the loop and gives the kind and the file together.
    if (problem.kind == FileFailure::other) continue;
    problem.file = issue.file;
    break;
  }
  return problem;
}

// The sentence names the first issue only; the summary of the whole report goes along as the
// technical text, which experts see. With no issue listed, the problem keeps just the path and
// what is on disk.
FileProblem save_problem(const std::filesystem::path& path, const save::IoReport& report) {
  FileProblem problem{FileFailure::write_failed, path.string(), {}, {}, report.summary(), report.on_disk};
  if (report.issues.empty()) return problem;
  const save::FileIssue& first = report.issues.front();
  // An issue of the folder itself (it cannot be made or synced) names the folder, not a file.
  if (first.file != problem.path) problem.file = first.file;
  problem.reason = first.reason;
  return problem;
}

// The notes arrive in English, so English returns them unchanged. For German each known note is
// recognised by its wording and replaced; an unknown one is shown in English rather than dropped.
std::string export_note_text(std::string_view note, Lang lang) {
  if (lang != Lang::de) return std::string(note);
  // The match results point into this string, so it has to live as long as they are read.
  const std::string text(note);
  std::smatch m;
  // Static, so the patterns are built once, at the first German note. The bracket after the number
  // belongs to the pattern: "scenario profile, now 7)" yields 7.
  static const std::regex kNoSlot(R"(scenario profile, now (\d+)\))");
  // The three groups are the folder, the profile of its slot and the map's own profile, used in
  // that order below. The dot does not match a line break, so the note has to be a single line.
  static const std::regex kOtherSlot(
      R"(the original starts (\S+) with scenario profile (\d+).*the map's profile is (\d+))");
  if (std::regex_search(text, m, kNoSlot))
    return fmt::format(
        "Das Original findet Karten nur in MAP01 bis MAP10: den Ordner in einen solchen Platz kopieren "
        "(seine Nummer ist das Szenario-Profil, jetzt {}).",
        m[1].str());
  if (std::regex_search(text, m, kOtherSlot))
    return fmt::format(
        "Das Original startet {} mit dem Szenario-Profil {} (der Nummer des Platzes), das Profil der "
        "Karte ist {}.",
        m[1].str(), m[2].str(), m[3].str());
  if (has(note, "buses 21..30"))
    return "Die Busse 21 bis 30 (Plätze 52 bis 61) gehören nicht zum Kartenformat des Originals und wurden "
           "weggelassen.";
  if (has(note, "no remake-only start cash or date"))
    return "Die Karte hat kein Startkapital und kein Startdatum nur für das Remake: der Spielstand beginnt mit den "
           "Werten des Originals.";
  return text;
}

// Puts the technical text in square brackets behind the plain one, as in "writing failed [disk
// full]". It is left out when it is empty or equal to the plain text, so that no sentence appears
// twice.
std::string with_detail(std::string_view plain, std::string_view technical, bool expert) {
  if (expert && !technical.empty() && technical != plain) return fmt::format("{} [{}]", plain, technical);
  return std::string(plain);
}

// Describes a cell in one line. An unowned, flat cell of tall forest on level 2 without track
// reads "Forest (Tall forest), level 2, flat. Owned by: nobody. Track / road: none."
std::string describe_cell_text(const editor::CellInfo& cell, bool owned_by_player, Lang lang) {
  std::string out = cell_kind_label(cell.kind, lang);
  if (cell.kind == CellKind::forest) out += fmt::format(" ({})", forest_stage_label(cell.stage, lang));
  out += fmt::format(", {} {}", say({"Ebene", "level"}, lang), cell.level);
  out += cell.flat ? say({", eben.", ", flat."}, lang) : say({", schräg.", ", sloped."}, lang);
  out += say({" Gehört: ", " Owned by: "}, lang);
  // Bought land counts as the company's even when owned_by_player is false, since the kind of cell
  // already says so.
  out += owned_by_player || cell.kind == CellKind::own_land ? say({"der Spielerfirma.", "the player's company."}, lang)
                                                            : say({"niemandem.", "nobody."}, lang);
  out += say({" Gleis / Straße: ", " Track / road: "}, lang);
  std::string levels;
  // Puts a comma before each part but the first: track on the ground and below gives "on the
  // ground, below".
  const auto add = [&](bool set, Text part) {
    if (!set) return;
    if (!levels.empty()) levels += ", ";
    levels += say(part, lang);
  };
  add(cell.track, {"auf dem Boden", "on the ground"});
  add(cell.elevated, {"darüber", "above"});
  add(cell.underground, {"darunter", "below"});
  out += levels.empty() ? say({"keins", "none"}, lang) : levels;
  out += '.';
  return out;
}

}  // namespace vlk::editor_ui
