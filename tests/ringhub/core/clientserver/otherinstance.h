#pragma once
// The test executable doubles as the "other process" of the single-instance tests, started
// with one of these modes:
//   --try-primary DIR    exit 0 when it became the primary instance, 1 otherwise
//   --crash-primary DIR  become primary, then end without any clean-up, as a crash would

// Runs the mode `argv` names and returns the process's exit code, or does not return at all
// (--crash-primary); -1 when the arguments name no mode and the tests are to run.
int RunAsOtherInstance(int argc, char** argv);
