// Compiled into every program that links the core, in sanitizer builds only.
// Parsed documents are kept until the program ends, by design (the history,
// the link areas and the layout borrow from them), so a leak check at exit
// would report every run of the viewer and of the tests. Other checks stay on;
// an ASAN_OPTIONS in the environment still adds to these defaults.
#if defined(__SANITIZE_ADDRESS__)
#define ZANTO_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANTO_HAS_ASAN 1
#endif
#endif

#ifdef ZANTO_HAS_ASAN
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif
