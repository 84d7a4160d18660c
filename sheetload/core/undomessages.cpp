// The undo's words: the command line's report lines and the window's question and result.
#include <algorithm>
#include <cstdio>

#include "common/codepage.h"
#include "sheetload/core/importundo.h"

namespace {

// Keys are the database's bytes; shown as text.
std::string Shown(const std::string& key) { return cp949::ToUtf8(key); }

// One line per key and every key listed: the command line report has no limit.
void AddKeys(std::string& text, const std::vector<std::string>& keys, const std::string& line) {
  for (const std::string& k : keys) text += line + Shown(k) + "\n";
}

// The title is a printf format whose %d takes the key count; snprintf cuts the head to 255 bytes.
void AddKoreanKeys(std::string& text, const std::vector<std::string>& keys, const char* title) {
  if (keys.empty()) return;
  char head[256];
  std::snprintf(head, sizeof head, title, static_cast<int>(keys.size()));
  text += "\n\n";
  text += head;
  // At most ten keys are listed: 13 keys show ten, then a line counting the other 3.
  const std::size_t shown = std::min<std::size_t>(keys.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) text += "\n  " + Shown(keys[i]);
  if (keys.size() > shown) {
    char more[64];
    std::snprintf(more, sizeof more, "\n  … 외 %d건", static_cast<int>(keys.size() - shown));
    text += more;
  }
}

}  // namespace

// Counts come first, then a line per kept, gone and unrestored key; the alreadyThere count appears
// only when above zero.
std::string UndoReportText(const UndoResult& result) {
  std::string text = "rows removed: " + std::to_string(result.removed) +
                     "\nrows restored: " + std::to_string(result.restored) + "\n";
  if (result.finishedEarlier)
    text += "an earlier undo of this import had gone through; it is marked undone now\n";
  AddKeys(text, result.kept, "row kept, changed since the import: ");
  AddKeys(text, result.gone, "row already gone: ");
  AddKeys(text, result.notRestored, "row not restored, its key is taken: ");
  if (result.alreadyThere > 0)
    text += "rows already in the table as saved: " + std::to_string(result.alreadyThere) + "\n";
  return text;
}

std::string UndoQuestion(const UndoPlan& plan) {
  char text[512];
  // A delete-all import also says how many saved rows will come back; snprintf cuts the text to
  // 511 bytes if started is long.
  if (plan.deleteAll)
    std::snprintf(text, sizeof text,
                  "마지막 변환(%s)을 되돌립니다.\n\n변환으로 추가된 자료 %d건을 지우고,\n"
                  "변환 전에 삭제된 자료 %llu건을 되살립니다.\n\n되돌리시겠습니까 ?",
                  plan.started.c_str(), plan.inserted,
                  static_cast<unsigned long long>(plan.deleted));
  else
    std::snprintf(text, sizeof text,
                  "마지막 변환(%s)을 되돌립니다.\n\n변환으로 추가된 자료 %d건을 "
                  "지웁니다.\n\n되돌리시겠습니까 ?",
                  plan.started.c_str(), plan.inserted);
  return text;
}

std::string UndoResultMessage(const UndoResult& result) {
  char text[256];
  std::snprintf(text, sizeof text,
                "마지막 변환을 되돌렸습니다.\n\n지운 자료: %d건\n되살린 자료: %d건", result.removed,
                result.restored);
  std::string out = text;
  if (result.finishedEarlier)
    out += "\n\n앞서 중단된 되돌리기가 이미 반영되어 있어 완료로 표시했습니다.";
  // The three key groups follow the counts, each left out when empty.
  AddKoreanKeys(out, result.kept, "변환 후에 바뀐 자료 %d건은 지우지 않고 남겨 두었습니다:");
  AddKoreanKeys(out, result.gone, "이미 지워진 자료 %d건:");
  AddKoreanKeys(out, result.notRestored, "같은 번호의 자료가 이미 있어 되살리지 못한 자료 %d건:");
  return out;
}
