// Which code page a CSV file's lines are read in: every one of the 2,350 common Hangul syllables
// (generated from the code page's own layout, not stored) in a CP949 file, a UTF-8 file and a
// file that mixes both line by line, lines that either code page could read, and Latin names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/codepage.h"
#include "sheetload/core/cellstore.h"
#include "sheetload/core/csvreader.h"

namespace {

struct Syllable {
  std::string cp949;
  std::string utf8;
  bool doubtful = false;  // its CP949 bytes are well-formed UTF-8 too (황: C8 B2)
};

// KS X 1001's Hangul block: leads B0..C8, trails A1..FE, 25 x 94 = 2,350 syllables, in the
// order of Unicode's.
std::vector<Syllable> CommonSyllables() {
  std::vector<Syllable> all;
  for (int lead = 0xB0; lead <= 0xC8; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      Syllable s;
      s.cp949 = {static_cast<char>(lead), static_cast<char>(trail)};
      s.utf8 = cp949::ToUtf8(s.cp949);
      s.doubtful = lead >= 0xC2 && trail <= 0xBF;
      all.push_back(std::move(s));
    }
  }
  return all;
}

// One line of cells in the chosen code page.
std::string Line(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + cells[i];
  return line + "\r\n";
}

struct File {
  const char* name;
  std::string bytes;
  std::vector<std::vector<std::string>> rows;  // as UTF-8
};

void ExpectReadAs(const File& file) {
  CellStore store;
  std::string error;
  ASSERT_TRUE(ReadCsv(file.bytes, store, &error)) << file.name << ": " << error;
  ASSERT_EQ(store.RowCount(), static_cast<int>(file.rows.size())) << file.name;
  int wrong = 0;
  for (std::size_t r = 0; r < file.rows.size(); ++r) {
    for (std::size_t c = 0; c < file.rows[r].size(); ++c) {
      const std::string got = store.CellText(static_cast<int>(r) + 1, static_cast<int>(c) + 1);
      if (got == file.rows[r][c]) continue;
      // A few examples are enough to see the fault; thousands would bury it.
      if (++wrong <= 5)
        ADD_FAILURE() << file.name << " row " << r + 1 << ": " << got << " for " << file.rows[r][c];
    }
  }
  EXPECT_EQ(wrong, 0) << file.name;
}

TEST(CsvEncoding, EveryCommonSyllableInEveryKindOfFile) {
  const std::vector<Syllable> syllables = CommonSyllables();
  ASSERT_EQ(syllables.size(), 2350u);
  int doubtful = 0;
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    // The converter's table is the one assumed: Hangul syllables, in Unicode's order.
    ASSERT_EQ(syllables[i].utf8.size(), 3u);
    if (i > 0) {
      ASSERT_LT(syllables[i - 1].utf8, syllables[i].utf8);
    }
    doubtful += syllables[i].doubtful;
  }
  EXPECT_EQ(doubtful, 217);  // about one in eleven

  // Each syllable as a one-syllable name, and beside the next as a two-syllable one.
  File cp949{"CP949", "", {}}, utf8{"UTF-8", "\xEF\xBB\xBF", {}},
      bare{"UTF-8 without a mark", "", {}}, mixed{"mixed line by line", "", {}},
      doubtfulOnly{"CP949, doubtful syllables only", "", {}};
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    const Syllable& a = syllables[i];
    const Syllable& b = syllables[(i + 1) % syllables.size()];
    const std::vector<std::string> row = {std::to_string(i), a.utf8, a.utf8 + b.utf8};
    const std::string inCp949 = Line({std::to_string(i), a.cp949, a.cp949 + b.cp949});
    const std::string inUtf8 = Line(row);
    cp949.bytes += inCp949;
    utf8.bytes += inUtf8;
    bare.bytes += inUtf8;
    mixed.bytes += i % 2 ? inUtf8 : inCp949;
    for (File* f : {&cp949, &utf8, &bare, &mixed}) f->rows.push_back(row);
  }
  // A list whose names all have doubtful bytes is valid UTF-8 as a whole, and still CP949.
  std::vector<const Syllable*> doubtfulSyllables;
  for (const Syllable& s : syllables)
    if (s.doubtful) doubtfulSyllables.push_back(&s);
  for (std::size_t i = 0; i < doubtfulSyllables.size(); ++i) {
    const Syllable& a = *doubtfulSyllables[i];
    const Syllable& b = *doubtfulSyllables[(i + 1) % doubtfulSyllables.size()];
    doubtfulOnly.bytes += Line({a.cp949 + b.cp949, "010-1234-5678"});
    doubtfulOnly.rows.push_back({a.utf8 + b.utf8, "010-1234-5678"});
  }
  for (const File& f : {cp949, utf8, bare, mixed, doubtfulOnly}) ExpectReadAs(f);
}

// Lines that either code page could read, in files of either kind and in files where nothing
// else tells: Korean names as CP949, Latin names as UTF-8.
TEST(CsvEncoding, LinesEitherCodePageCouldRead) {
  const auto cp = [](const char* utf8) { return cp949::FromUtf8(utf8); };
  const std::string kimUtf8 = "김철수", kimCp949 = cp("김철수");    // no doubt in either
  const std::string hwangCp949 = cp("황천"), hoCp949 = cp("호표");  // doubtful CP949
  const char* latin[] = {"José Müller", "Ångström", "Dvořák", "Łódź", "Straße", "Zoë Noël", "Café"};

  std::vector<File> files;
  files.push_back(
      {"doubtful CP949 names alone", Line({hwangCp949}) + Line({hoCp949}), {{"황천"}, {"호표"}}});
  files.push_back(
      {"doubtful CP949 names in a UTF-8 list",
       Line({kimUtf8, "1"}) + Line({kimUtf8, "2"}) + Line({kimUtf8, "3"}) + Line({hwangCp949, "4"}),
       {{"김철수", "1"}, {"김철수", "2"}, {"김철수", "3"}, {"황천", "4"}}});
  File latinAlone{"Latin names alone", "", {}};
  File latinInCp949{
      "Latin names in a CP949 list", Line({kimCp949}) + Line({kimCp949}), {{"김철수"}, {"김철수"}}};
  for (const char* name : latin) {
    latinAlone.bytes += Line({name, "x"});
    latinAlone.rows.push_back({name, "x"});
    latinInCp949.bytes += Line({name});
    latinInCp949.rows.push_back({name});
  }
  files.push_back(latinAlone);
  files.push_back(latinInCp949);
  for (const File& f : files) ExpectReadAs(f);
}

}  // namespace
