// Libraries for the loader tests: MvxDynTest exports two functions;
// MvxDynDep exports one of its own and depends on MvxDynTest.
#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef MVX_DYN_TEST_LIB
EXPORT int MvxDynTestValue() { return 41; }
EXPORT int MvxDynTestOther() { return 7; }
#endif

#ifdef MVX_DYN_TEST_DEP
extern "C" int MvxDynTestValue();
EXPORT int MvxDynDepValue() { return MvxDynTestValue() + 1; }
#endif
