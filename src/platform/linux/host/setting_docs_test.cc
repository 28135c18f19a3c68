// The settings' blocks of the documents and the pages that must list every
// row: written from a small table where the text shows a fault, checked
// against the real table and the real pages otherwise.
#include "platform/linux/host/setting_docs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/host/setting_help.h"
#include "platform/linux/host/setting_table.h"
#include "testing/setting_mentions.h"

namespace korvel {
namespace {

using testing::contains;
using testing::marked_block;
using testing::section;
using testing::settings_not_in;
using testing::source_file;

// The first row puts a "|" into two cells, once through its values and once through the path text.
// The second leaves path out, and the table is expected to say "no" for it.
constexpr SettingRow kTwoRows[] = {
    {.key = "lpt1",
     .help = "the printer",
     .values = "a file, or `|command`",
     .default_text = "`/dev/lp0`",
     .path = SettingPath::unless_command},
    {.key = "hold",
     .help = "seconds on an open squelch",
     .values = "`0.1` to `60`",
     .default_text = "none"},
};

const std::string kRegenerate = "; run scripts/update_settings_docs and commit the result";

// The doubled backslashes are C++ escapes: the table itself has one backslash before each "|" of a
// cell. The pipes between cells stay bare, or the row would lose its columns.
TEST(SettingDocs, MarkdownTableEscapesThePipeEvenInCode) {
  EXPECT_EQ(
      settings_markdown_table(kTwoRows),
      "| setting | variable | what it does | values | default | path |\n"
      "|---|---|---|---|---|---|\n"
      "| `lpt1` | `KORVEL_LPT1` | the printer | a file, or `\\|command` | `/dev/lp0` | "
      "unless a `\\|command` |\n"
      "| `hold` | `KORVEL_HOLD` | seconds on an open squelch | `0.1` to `60` | none | no |\n");
}

// The input holds one of each character that roff_text() changes inside a line: a code span, a "-"
// and a backslash. The key gets its code span from the renderer, so it comes out in bold without
// one in the row.
TEST(SettingDocs, RoffEntriesSetCodeInBoldAndEscapeWhatRoffWouldTake) {
  constexpr SettingRow kRows[] = {
      {.key = "a", .help = "`LOW-HIGH` in \\MHz", .values = "x", .default_text = "y"},
  };
  EXPECT_EQ(settings_roff_entries(kRows),
            ".TP\n.B KORVEL_A\nthe \\fBa\\fR setting: \\fBLOW\\-HIGH\\fR in \\eMHz\n");
}

// Covers both kinds in one document: a markdown block with a stale line to drop, and a roff block
// whose markers have nothing between them. The last line has no newline, and none may be added to
// it.
TEST(SettingDocs, EachMarkedBlockIsWrittenAndTheRestKept) {
  const std::string text = "# Settings\n\n" + std::string(kMarkdownBegin) + "\n| stale |\n" +
                           std::string(kMarkdownEnd) + "\nafter\n.TH X\n" +
                           std::string(kRoffBegin) + "\n" + std::string(kRoffEnd) + "\n.SH END";
  const SettingsDocument doc = with_settings_blocks(text, kTwoRows);
  EXPECT_EQ(doc.problem, "");
  EXPECT_EQ(doc.blocks, 2);
  EXPECT_EQ(doc.text, "# Settings\n\n" + std::string(kMarkdownBegin) + "\n" +
                          settings_markdown_table(kTwoRows) + std::string(kMarkdownEnd) +
                          "\nafter\n.TH X\n" + std::string(kRoffBegin) + "\n" +
                          settings_roff_entries(kTwoRows) + std::string(kRoffEnd) + "\n.SH END");
  // The output keeps its markers, so it can be the input of the next run; if a second run changed
  // anything, the page checks below could not pass after a regeneration.
  EXPECT_EQ(with_settings_blocks(doc.text, kTwoRows).text, doc.text) << "written twice: the same";
}

TEST(SettingDocs, AMarkerWithoutItsEndOrNoneIsSaid) {
  struct Case {
    std::string text;
    int blocks;
    std::string problem;
  };
  // In turn: a begin with no end, reported by its line, here 2; a roff begin that a markdown end
  // does not close; an end with no begin, which is ordinary text and no problem; and a marker
  // after two blanks, which is not taken as one.
  const Case cases[] = {
      {"a\n" + std::string(kMarkdownBegin) + "\n| x |\n", 0,
       "line 2: \"<!-- settings: begin -->\" has no \"<!-- settings: end -->\" after it"},
      {std::string(kRoffBegin) + "\n" + std::string(kMarkdownEnd) + "\n", 0,
       "line 1: \".\\\" settings: begin\" has no \".\\\" settings: end\" after it"},
      {"no block here\n" + std::string(kMarkdownEnd) + "\n", 0, ""},
      {"  " + std::string(kMarkdownBegin) + "\n", 0, ""},  // a marker is a whole line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SettingsDocument doc = with_settings_blocks(c.text, kTwoRows);
    EXPECT_EQ(doc.blocks, c.blocks);
    EXPECT_EQ(doc.problem, c.problem);
  }
}

// Shows that the page checks can fail at all. It builds each text from every row but the last and
// expects exactly that row to be missed.
TEST(SettingDocs, ABlockOfATableWithARowLessIsFoundStale) {
  const std::span<const SettingRow> all = setting_table();
  // With at least two rows there is a last one to drop and the shortened table still has a row.
  ASSERT_GE(all.size(), 2u);
  const std::span<const SettingRow> fewer = all.first(all.size() - 1);
  const std::string dropped(all.back().key);
  const std::string variable = setting_variable(dropped);
  const std::string stale = std::string(kMarkdownBegin) + "\n" + settings_markdown_table(fewer) +
                            std::string(kMarkdownEnd) + "\n";
  // Writing the block from the full table adds the dropped row, so the text must change; this is
  // the comparison that tells the page tests a page is stale.
  EXPECT_NE(with_settings_blocks(stale, all).text, stale);

  // Each page's check names the row that its text lacks.
  const std::vector<std::string> only_dropped = {dropped};
  EXPECT_EQ(settings_not_in(settings_markdown_table(fewer), all, contains([](const SettingRow& r) {
                              return "| `" + std::string(r.key) + "` |";
                            })),
            only_dropped);
  // The newline after the variable matters: without it, a name that is the beginning of a longer
  // one would count as listed when only the longer one is there.
  EXPECT_EQ(settings_not_in(settings_roff_entries(fewer), all, contains([](const SettingRow& r) {
                              return ".B " + setting_variable(r.key) + "\n";
                            })),
            only_dropped);
  EXPECT_EQ(settings_not_in(settings_help_block(fewer), all, testing::help_lists), only_dropped);
}

// Tests the helpers that the page tests rely on, since one that returned too much text could hide
// a missing row.
TEST(SettingDocs, TheChecksFindTheirPartOfAPage) {
  const std::string page = ".SH A\none\n.SH SETTINGS\ntwo\n.SH\n.SH C\nthree\n";
  // A section keeps its heading and runs to the next line that starts with the given prefix. The
  // bare ".SH" lacks the blank of ".SH ", so it stays inside; the last section runs to the end of
  // the page, and an absent heading gives an empty text.
  EXPECT_EQ(section(page, ".SH SETTINGS", ".SH "), ".SH SETTINGS\ntwo\n.SH\n");
  EXPECT_EQ(section(page, ".SH C", ".SH "), ".SH C\nthree\n");
  EXPECT_EQ(section(page, ".SH B", ".SH "), "");

  struct Case {
    const char* text;
    const char* block;
  };
  // In turn: the lines between the markers; an empty block whose end marker has no newline; a
  // second begin marker, which is part of the content; a block without an end, which gives
  // nothing; and an indented begin marker, which does not count.
  for (const Case& c : {Case{"<b>\none\ntwo\n<e>\n", "one\ntwo\n"}, Case{"x\n<b>\n<e>", ""},
                        Case{"x\n<b>\n<b>\n<e>\n", "<b>\n"}, Case{"<b>\none\n", ""},
                        Case{" <b>\none\n<e>\n", ""}}) {
    EXPECT_EQ(marked_block(c.text, "<b>", "<e>"), c.block) << c.text;
  }
}

// Fails when the table of settings was changed and the manual was not written again.
TEST(SettingPages, TheManualsBlockIsTheTables) {
  const std::string page = source_file("docs/man/korvel.1.in");
  ASSERT_FALSE(page.empty());
  const SettingsDocument doc = with_settings_blocks(page, setting_table());
  // Checked first and fatal, because with an unclosed block doc.text is cut short and the
  // comparisons below would only report the consequences.
  ASSERT_EQ(doc.problem, "");
  EXPECT_EQ(doc.blocks, 1);
  // The block alone, so that a failure shows its lines and not the whole page.
  EXPECT_EQ(marked_block(page, kRoffBegin, kRoffEnd), marked_block(doc.text, kRoffBegin, kRoffEnd))
      << "docs/man/korvel.1.in is stale" << kRegenerate;
  // Compares the whole page as a bool, which keeps a failure from printing both texts.
  EXPECT_TRUE(doc.text == page);
  // A page can match its own regeneration with the block in the wrong place, so the block's
  // position is checked separately.
  const std::string_view environment = section(page, ".SH ENVIRONMENT", ".SH ");
  EXPECT_NE(environment.find(kRoffBegin), std::string_view::npos)
      << "the block belongs under ENVIRONMENT";
  EXPECT_EQ(settings_not_in(environment, setting_table(), contains([](const SettingRow& r) {
                              return ".B " + setting_variable(r.key) + "\n";
                            })),
            std::vector<std::string>{});
}

// These paragraphs lie outside the marked block, which the test above wants under ENVIRONMENT, so
// the update does not write them: a new setting needs its paragraph added here by hand.
TEST(SettingPages, TheManualDescribesEverySetting) {
  const std::string page = source_file("docs/man/korvel.1.in");
  const std::string_view settings = section(page, ".SH SETTINGS", ".SH ");
  ASSERT_FALSE(settings.empty());
  // Each setting has its paragraph, headed as `.BR com1 " (" KORVEL_COM1 )`.
  EXPECT_EQ(settings_not_in(settings, setting_table(), contains([](const SettingRow& r) {
                              return "\n.BR " + std::string(r.key) + " \" (\" " +
                                     setting_variable(r.key) + " )\n";
                            })),
            std::vector<std::string>{})
      << "docs/man/korvel.1.in: SETTINGS lacks a paragraph for these";
}

TEST(SettingPages, TheGuidesTableIsTheTables) {
  const std::string guide = source_file("docs/guide/settings.md");
  // The guide may be absent, which skips the test, whereas an empty or absent manual fails its
  // own.
  if (guide.empty()) GTEST_SKIP() << "no docs/guide/settings.md in this tree";
  const SettingsDocument doc = with_settings_blocks(guide, setting_table());
  ASSERT_EQ(doc.problem, "") << "docs/guide/settings.md";
  // A guide without markers passes the problem check with 0 blocks and would compare equal to
  // itself, so the count is what catches it.
  EXPECT_EQ(doc.blocks, 1) << "docs/guide/settings.md needs the lines " << kMarkdownBegin << " and "
                           << kMarkdownEnd << kRegenerate;
  EXPECT_EQ(marked_block(guide, kMarkdownBegin, kMarkdownEnd),
            marked_block(doc.text, kMarkdownBegin, kMarkdownEnd))
      << "docs/guide/settings.md is stale" << kRegenerate;
  EXPECT_TRUE(doc.text == guide);
}

// Only the first cell of each row is looked for, with the newline before it tying it to the start
// of a line; the wording of the other cells is free.
TEST(SettingPages, ThePlatformPageListsEveryVariable) {
  const std::string page = source_file("docs/platform.md");
  const std::string_view settings = section(page, "## Settings", "## ");
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(settings_not_in(settings, setting_table(), contains([](const SettingRow& r) {
                              return "\n| `" + setting_variable(r.key) + "` |";
                            })),
            std::vector<std::string>{})
      << "docs/platform.md: the settings table lacks a row for these";
}

}  // namespace
}  // namespace korvel
