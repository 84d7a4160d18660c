// The catalogues' texts with values in them read, byte for byte, as the windows, the log and the
// terminal show them: each case is the whole text with its values in place.

#include <gtest/gtest.h>

#include "ringhub/core/devicetexts.h"
#include "ringhub/core/texts.h"
#include "ringhub/ui/uitexts.h"

namespace {

TEST(Texts, ServerAndDeviceTextsWithValues) {
  const struct {
    std::string made;
    const char* expected;
  } cases[] = {
      {text::ClientCount(0), "0 명"},
      {text::CallsKept(3, "/var/j"), "미기록 3건 보관: /var/j"},
      {text::ReconnectIn(5), "5초 후에 (재)연결합니다."},
      {text::SeekFound("COM3", "CID-224"), "장치를 찾았습니다.\n장치 정보: [COM3] - CID-224 "},
      {text::PortAccessDenied("/dev/ttyS0"),
       "포트 /dev/ttyS0 를 열 권한이 없습니다: 이 사용자를 dialout 그룹에 넣고 (sudo usermod "
       "-aG dialout 사용자이름) 다시 로그인해 주세요."},
      {text::KtCallResult(905), "SHOW CID 무선회선 qnwownd"},
      {text::KtCallResult(908), ""},
      {text::KtLoginCode(301), "다른 위치에서 로그인 중"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.made, c.expected);
}

TEST(Texts, WindowTextsWithValues) {
  const struct {
    QString made;
    const char* expected;
  } cases[] = {
      {uitext::KeyMade("k1", "http://10.0.0.2:8090/"),
       "새 접속 키: k1\n주소: http://10.0.0.2:8090/?key=k1\n\n이 키는 다시 보여 주지 않습니다."},
      {uitext::KeyMade("k1", {}), "새 접속 키: k1\n\n이 키는 다시 보여 주지 않습니다."},
      {uitext::PortChoice("COM3", "/dev/ttyS2", true), "COM3 (/dev/ttyS2)"},
      {uitext::PortChoice("COM9", "/dev/ttyS8", false), "COM9 (/dev/ttyS8 없음)"},
      {uitext::LgLineCaption(2), "2 번 회선"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.made, QString::fromUtf8(c.expected));
}

}  // namespace
