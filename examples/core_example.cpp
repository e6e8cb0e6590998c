// A first look at the core: the solver types and the parameter check.
#include <cstdio>

#include "core/records.h"

int main() {
  for (int type = 0; solver_names[type] != nullptr; ++type) {
    solver_params params{type, 0.01, 1.0, 0, nullptr, nullptr};
    const char* problem = validate_params(nullptr, &params);
    std::printf("%d %-16s %s\n", type, solver_names[type], problem ? problem : "ok");
  }
  return 0;
}
