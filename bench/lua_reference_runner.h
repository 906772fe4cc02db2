/* bench_lua's door to the unpatched interpreter (C linkage; the program's own Lua build is
** compiled as C++, so the two sets of Lua functions do not meet). */
#ifndef VLK_BENCH_LUA_REFERENCE_RUNNER_H
#define VLK_BENCH_LUA_REFERENCE_RUNNER_H

#ifdef __cplusplus
extern "C" {
#endif

struct lua_State;
/* A state with the standard libraries and the global `name` set to what `body` returns (a
** function); NULL when that fails. */
struct lua_State *vlk_bench_reference_open(const char *name, const char *body);
/* Calls the global `name` without arguments; nonzero when it ran without error. */
int vlk_bench_reference_call(struct lua_State *L, const char *name);
void vlk_bench_reference_close(struct lua_State *L);

#ifdef __cplusplus
}
#endif

#endif
