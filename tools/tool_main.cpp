/*
 * Turns the exceptions that end a tool's run into one error line and an exit status, after
 * unwinding has destroyed the run's locals; other exception types pass through.
 */
#include "tools/tool_main.h"

#include <cstdio>
#include <new>

#include "core/memory_check.h"
#include "solvers/interrupt.h"
#include "solvers/non_finite.h"
#include "tools/sigint_poll.h"

int run_guarded(int (*run)(int argc, char** argv), int argc, char** argv) {
  install_sigint_poll();
  try {
    return run(argc, argv);
  } catch (const interrupted_error&) {
    std::fputs("Error: interrupted\n", stderr);
    return interrupted_status;
  } catch (const allocation_refused& refusal) {
    // Handlers are tried in order: placed after std::bad_alloc, a refusal derived from it would
    // lose its own message.
    std::fprintf(stderr, "Error: %s\n", refusal.what());
    return 1;
  } catch (const non_finite_error& overflow) {
    std::fprintf(stderr, "Error: %s\n", overflow.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fputs("Error: out of memory\n", stderr);
    return 1;
  }
}
