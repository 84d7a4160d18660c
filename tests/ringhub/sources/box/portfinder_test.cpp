// The port finder against simulated boxes on pseudo-terminals. Ticks are driven by hand; between
// ticks the test waits for the probe's I/O, never for the clock.

#include <gtest/gtest.h>

#include <map>

#include "ringhub/sources/portfinder.h"
#include "tests/ringhub/sources/box/serialtesting.h"
#include "tests/support/pty.h"
#include "tools/boxsim/boxsimulator.h"

namespace {

const std::string kNoPort = "/dev/ringhub-no-such-port";

using Boxes = std::map<std::string, BoxSimulator*>;  // by the port they sit on

// One tick; when it opened a port with a box on it, waits until the box has seen the request
// and, if it answered, until the finder has taken the answer.
void Tick(PortFinder& finder, const Boxes& boxes) {
  std::map<std::string, std::pair<std::size_t, int>> before;
  for (const auto& [port, b] : boxes) before[port] = {b->Received().size(), b->FramesSent()};
  finder.timSeekTimer();
  if (!finder.Probing()) return;
  const std::string probed = finder.PortNames()[static_cast<std::size_t>(finder.PortIndex() - 1)];
  const auto it = boxes.find(probed);
  if (it == boxes.end()) return;
  BoxSimulator* b = it->second;
  ASSERT_TRUE(WaitUntil([&] { return b->Received().size() > before[probed].first; }));
  if (b->FramesSent() > before[probed].second) {
    ASSERT_TRUE(WaitUntil([&] { return !finder.Probing(); }));
  }
}

struct FinderCase {
  const char* name;
  std::string model;
  bool longOnly;
  int ticksToFind;
  int probePass;
};

class PortFinderFindTest : public ::testing::TestWithParam<FinderCase> {};

TEST_P(PortFinderFindTest, FindsTheBoxInItsPass) {
  const FinderCase& c = GetParam();
  PtyPair quiet, boxPort;
  ASSERT_TRUE(quiet.Ok() && boxPort.Ok());
  BoxSimOptions options;
  options.model = c.model;
  options.longOnly = c.longOnly;
  BoxSimulator sim(options);
  sim.Attach(boxPort.MasterFd());

  bool mainPortClosed = false;
  // A port that cannot be opened and a port without a box come first.
  PortFinder finder({kNoPort, quiet.SlavePath(), boxPort.SlavePath()},
                    [&] { mainPortClosed = true; });
  finder.SetKnownModels(PortFinder::kBoxModels);
  finder.bcmdSeekClick();
  EXPECT_TRUE(mainPortClosed);
  EXPECT_EQ(finder.LabState(), "COM 포트를 검색중입니다.\n잠시만 기다려 주세요 !");

  int ticks = 0;
  while (finder.Seeking() && ticks < 20) {
    ++ticks;
    Tick(finder, {{boxPort.SlavePath(), &sim}});
    if (ticks == 1) {
      EXPECT_EQ(finder.LabState(), "오류가 발생했습니다.\n" + kNoPort + " Open Error");
    }
  }
  EXPECT_EQ(ticks, c.ticksToFind);
  EXPECT_TRUE(finder.PortFound());
  EXPECT_EQ(finder.FoundPort(), boxPort.SlavePath());
  EXPECT_EQ(finder.ProbePass(), c.probePass);
  EXPECT_EQ(finder.LabState(),
            "장치를 찾았습니다.\n장치 정보: [" + boxPort.SlavePath() + "] - " + c.model + " ");
  EXPECT_FALSE(finder.Probing());
  // The request matched the pass: short first, long in the second pass.
  ASSERT_FALSE(sim.Received().empty());
  EXPECT_EQ(sim.Received().back().size(), c.probePass == 1 ? 30u : 22u);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PortFinderFindTest,
    ::testing::Values(FinderCase{"short", "CTI-131", false, 3, 0},
                      // Three ports of pass 1, the pass change, then three ports again.
                      FinderCase{"longOnly", "CTI-224", true, 7, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortFinderTest, GivesUpAfterTwoPassesOverAllPorts) {
  PtyPair quiet;
  ASSERT_TRUE(quiet.Ok());
  BoxSimOptions unknown;
  unknown.model = "XYZ-999";  // answers, but no known model
  PtyPair otherPort;
  ASSERT_TRUE(otherPort.Ok());
  BoxSimulator other(unknown);
  other.Attach(otherPort.MasterFd());

  const std::vector<std::string> ports = {quiet.SlavePath(), kNoPort, otherPort.SlavePath()};
  PortFinder finder(ports);
  finder.SetKnownModels(PortFinder::kBoxModels);
  finder.bcmdSeekClick();
  int ticks = 0;
  while (finder.Seeking() && ticks < 20) {
    ++ticks;
    Tick(finder, {{otherPort.SlavePath(), &other}});
    if (ticks == static_cast<int>(ports.size()) + 1) {
      EXPECT_EQ(finder.LabState(),
                "COM 포트를 검색중입니다. (Memory 지원장치)\n잠시만 기다려 주세요 !");
    }
  }
  EXPECT_EQ(ticks, 2 * (static_cast<int>(ports.size()) + 1));
  EXPECT_FALSE(finder.PortFound());
  EXPECT_EQ(finder.ProbePass(), -1);
  EXPECT_EQ(finder.LabState(), "장치 검색에 실패했습니다.\n장치의 연결상태를 다시 확인해 주세요");
  EXPECT_EQ(other.Received().size(), 2u);  // asked once per pass, answered, not taken

  // An empty model list recognises nothing, not even a known box.
  PtyPair boxPort;
  ASSERT_TRUE(boxPort.Ok());
  BoxSimulator box({});
  box.Attach(boxPort.MasterFd());
  PortFinder blind({boxPort.SlavePath()});
  blind.bcmdSeekClick();
  for (int tick = 0; tick < 4; ++tick) Tick(blind, {{boxPort.SlavePath(), &box}});
  EXPECT_FALSE(blind.PortFound());
  EXPECT_EQ(blind.ProbePass(), -1);
}

}  // namespace
