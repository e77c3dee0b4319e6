/*
 * Creates the application object and returns RunProgram's exit code.
 */
#include "app/ui/Startup.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  return RunProgram(app);
}
