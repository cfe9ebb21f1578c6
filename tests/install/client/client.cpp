// A client of the installed package: it sees only what was installed.
#include <controller/controller.h>

#include <cstdio>

// Constructs a controller, checks its version text, then calls SetMotors without having opened it
// and expects a tolvek::Error with a set number, source and description. The first check that
// fails prints what came instead and makes the exit status 1.
int main() {
  tolvek::TolvekRavix ravix;
  if (ravix.Version() != "1.0.5") {
    std::printf("Version() gave %s\n", ravix.Version().c_str());
    return 1;
  }
  try {
    ravix.SetMotors(tolvek::rvxOff);
    std::printf("SetMotors on a closed controller raised nothing\n");
    return 1;
  } catch (const tolvek::Error& error) {
    if (error.number() != tolvek::kNotOpen || error.source() != "Tolvek.SetMotors" ||
        error.description() != "Kein Open") {
      std::printf("unexpected error %d %s %s\n", error.number(), error.source().c_str(),
                  error.description().c_str());
      return 1;
    }
  }
  std::printf("installed Tolvek %s works\n", ravix.Version().c_str());
  return 0;
}
