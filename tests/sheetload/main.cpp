/*
 * Runs every test under one QApplication, with the shared Firebird environment registered
 * globally.
 */
#include <gtest/gtest.h>
#include <QApplication>

#include "tests/support/sharedfirebird.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new SharedFirebird);
  return RUN_ALL_TESTS();
}
