/*
** Patch points of the program's own Lua build. The Lua sources call these at the places that
** the patch file lua-5.5.1-vlk.patch marks (every Lua source file is compiled with this header
** forced in front); the script sandbox calls the set-up functions while it creates a state.
** The build compiles Lua as C++, so these have C++ linkage like the rest of Lua.
*/
#ifndef VLK_LUA_DET_H
#define VLK_LUA_DET_H

#include <stddef.h>

#ifdef VLK_LUA_INTERNAL
/* Inside the Lua build: the radix point and the string order do not follow the process locale. */
#define lua_getlocaledecpoint() '.'
#define l_strcoll strcmp
/* table.sort takes a fixed pivot mix where stock Lua draws one from the clock and an address
** after an unbalanced partition: the order of ties and the number of comparisons are then the
** same in every run. */
#define l_randomizePivot(L) ((void)(L), 0x9E3779B9u)
/* The next object id of a state (g: its global_State). Tables, functions, userdata and threads
** carry one, counted per state, so that no table order and no text depends on where an object
** lies in memory. */
#define vlk_lua_newid(g) (++(g)->vlk_next_id)
/* The hooks that make luaV_execute trap at every instruction: all but the count hook, which
** luaV_execute counts down itself (vlk_lua_counthook). */
#define vlk_lua_trapmask(L) ((L)->hookmask & ~LUA_MASKCOUNT)
/* Before a value is converted to a number (the values of a numeric for loop, lua_tonumberx,
** lua_tointegerx, lua_isnumber): the bytes of a string, which the conversion reads. */
#define vlk_lua_number_text(L, o) (ttisstring(o) ? vlk_lua_work((L), VLK_LUA_NUMBER_TEXT, tsslen(tsvalue(o))) : (void)0)
/* Before a number is converted to a string (luaO_tostring, lua_numbertocstring). */
#define vlk_lua_number_string(L, o) vlk_lua_work((L), ttisfloat(o) ? VLK_LUA_FLOAT_STRING : VLK_LUA_INTEGER_STRING, 1)
#endif

struct lua_State;
typedef void *(*vlk_lua_Alloc)(void *ud, void *ptr, size_t osize, size_t nsize);

/* Receives the pattern matcher's work in steps; set once per process. */
typedef void (*vlk_lua_StepFunction)(struct lua_State *L, size_t n);
/* Decides on a string that takes over a buffer (an external string); nonzero refuses it. */
typedef int (*vlk_lua_StringFunction)(struct lua_State *L, size_t length);
/* Receives the bytes of a long string comparison; set once per process. */
typedef void (*vlk_lua_CompareFunction)(size_t n);
/* Hears of every Lua error raised (error, a runtime error, lua_error); set once per process. */
typedef void (*vlk_lua_ErrorFunction)(struct lua_State *L);
/* Hears of every throw (an error or a yield) with the number of nested calls through C that it
** unwinds to its handler; set once per process. */
typedef void (*vlk_lua_ThrowFunction)(struct lua_State* L, int levels);
/* Work that Lua does for a script where no instruction counts it, each in n units. */
enum vlk_lua_Work {
  VLK_LUA_TABLE_SLOTS = 0,    /* the slots lua_next looked at for its next entry, that entry's included */
  VLK_LUA_NUMBER_TEXT = 1,    /* the bytes of a string converted to a number */
  VLK_LUA_INTEGER_STRING = 2, /* an integer converted to a string */
  VLK_LUA_FLOAT_STRING = 3    /* a float converted to a string */
};
/* Receives that work; it may raise an error (the places that report it can raise one). Set once
** per process. */
typedef void (*vlk_lua_WorkFunction)(struct lua_State* L, int work, size_t n);

/* base ^ exponent for integral exponents by square-and-multiply; a Lua error otherwise. */
double vlk_lua_numpow(struct lua_State *L, double base, double exponent);
struct LexState;
/* Before the parser folds a power of two constants: an exponent that vlk_lua_numpow refuses
** fails the load as a syntax error does, with the chunk's name and the line of the exponent. */
void vlk_lua_foldpow(struct LexState *ls, double exponent);
/* "nan", "inf" or "-inf" for a value that is not finite, returning its length; 0 otherwise. */
int vlk_lua_nonfinite2str(char *buffer, size_t size, double value);
/* lua_newstate with one fixed string-hash seed. */
struct lua_State *vlk_lua_newstate(vlk_lua_Alloc alloc, void *ud);
/* Makes the collector ignore __mode in every metatable of the state. */
void vlk_lua_disable_weak_tables(struct lua_State *L);
void vlk_lua_set_step_function(vlk_lua_StepFunction function);
void vlk_lua_match_steps(struct lua_State *L, size_t n);
void vlk_lua_set_compare_function(vlk_lua_CompareFunction function);
void vlk_lua_compare_bytes(size_t n);
void vlk_lua_set_string_function(vlk_lua_StringFunction function);
void vlk_lua_set_error_function(vlk_lua_ErrorFunction function);
/* Called by luaG_errormsg before it throws the error. */
void vlk_lua_error_raised(struct lua_State *L);
void vlk_lua_set_throw_function(vlk_lua_ThrowFunction function);
/* Called by luaD_throw before it throws to the thread's handler: levels is the thread's count of
** nested C calls now less the count where the handler was set (lua_pcall, a resume, ...). */
void vlk_lua_throwing(struct lua_State* L, int levels);
/* After the allocator refused to grow a buffer of the auxiliary library, which allocates its
** buffers itself: an emergency collection as Lua's own allocations get (when the state can run
** one), then the same request once more; NULL when it is refused again. */
void *vlk_lua_allocagain(struct lua_State *L, void *block, size_t osize, size_t nsize);
void vlk_lua_set_work_function(vlk_lua_WorkFunction function);
/* Called by luaH_next before it returns, and by the conversions above (vlk_lua_Work). */
void vlk_lua_work(struct lua_State* L, int work, size_t n);
/* Before a string takes over a buffer: asks the string function and, when it refuses, frees the
** buffer with falloc and raises a memory error. */
void vlk_lua_external_string(struct lua_State *L, const char *s, size_t length, vlk_lua_Alloc falloc, void *ud);
struct GCObject;
struct CallInfo;
/* Called by luaV_execute when the thread's hook count has run down to 0 or below, after it
** fetched the instruction before pc: calls the count hook exactly where stock Lua would (every
** instruction counted but the VARARGPREP that starts a vararg function), or parks the count when
** the thread has no count hook. */
void vlk_lua_counthook(struct lua_State *L, struct CallInfo *ci, const unsigned int *pc);
/* The id of a table, function, userdata or thread object; 0 for any other object. */
unsigned int vlk_lua_objectid(const struct GCObject *o);
/* Pushes "kind: 0x" and the value's object id as 8 hex digits (tostring of a table, function,
** userdata or thread); "kind: builtin" for a light C function. Never an address. */
void vlk_lua_pushobjectname(struct lua_State *L, const char *kind, int idx);
/* Lets hooks run again on this thread (an abort may be raised inside a hook). */
void vlk_lua_allow_hooks(struct lua_State *L);
/* The plain search of string.find: the first place of needle in haystack or NULL, reporting
** every candidate the first-byte scan finds as steps (bytes advanced plus needle length - 1). */
const char *vlk_lua_memfind(struct lua_State *L, const char *haystack, size_t haystack_len,
                            const char *needle, size_t needle_len);

#endif
