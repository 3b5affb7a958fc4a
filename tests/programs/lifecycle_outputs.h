// What the four rectangle lifecycle programs write before their key wait and
// after it.
#ifndef TESTS_PROGRAMS_LIFECYCLE_OUTPUTS_H
#define TESTS_PROGRAMS_LIFECYCLE_OUTPUTS_H

// Holds exact expected output as a table, split at the key wait so that terminal tests can check
// the first part before typing, while runs without a terminal compare both parts joined.
struct LifecycleOutput {
  // Also goes into the test names, so it must be unique and hold only letters, digits and
  // underscores.
  const char* program;
  const char* before_key;
  const char* after_key;
};

// Order matters: tests use entry 0 as rect_teardown and check text lengths by index.
inline constexpr LifecycleOutput kLifecycleOutputs[] = {
    {"rect_teardown",
     "Parameresiz kurucu calisti\n"
     "Parametreli kurucu calisti\n"
     "Parameresiz kurucu calisti\n"
     "Alan1: 63\n"
     "Alan2: 360\n"
     "Alan3: 36\n"
     "yok edici calisti\n",
     "yok edici calisti\n"
     "yok edici calisti\n"},
    {"rect_ctor_pair",
     "Parametresiz kurucu calisti\n"
     "Parametreli kurucu calisti\n"
     "Alan1: 63\n"
     "Alan2: 360\n"
     "yok edici calisti\n"
     "yok edici calisti\n",
     ""},
    {"rect_clone",
     "Alan1: 90\n"
     "Alan2: 90\n"
     "Alan3: 90\n",
     ""},
    {"rect_self_ref",
     "Alan1: 630\n"
     "Alan2: 3900\n"
     "\n"
     "x= 7 y= 2 Buyuk = 3900\n",
     ""},
};

#endif  // TESTS_PROGRAMS_LIFECYCLE_OUTPUTS_H
