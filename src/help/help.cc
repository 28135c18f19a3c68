// The five help pages: operating instructions, one page per key press.
#include "help/help.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_input.h"

namespace korvel {

namespace {

// Page 1 below its title line; pages 2 to 5 below their title.
const std::vector<std::string> kPage1 = {
    "Korvel was written to work with the YAESU(tm) FT-736R transceiver and any",
    "IBM-compatible microcomputer. The computer's serial port connects to the",
    "transceiver's CAT port via an FIF- 232c or equivalent interface. When",
    "KORVEL is run a 'switch' suffix must be used to indicate the appropriate",
    "comport (1 or 2) connecting to the CAT; for example: KORVEL /1 for com 1 or",
    "KORVEL /2 for 2. Note the SPACE before the '/'",
    "",
    "Korvel will search a range of frequencies or selected frequencies loaded",
    "from a file. When you run Korvel without a file name you will be asked to",
    "enter the search range and step information. Running Korvel with a",
    "(path and) file name will scan frequencies read from the file; examples:",
    "'KORVEL test.dat/1' or 'KORVEL a:test.dat/2'. Note the SPACE before the",
    "(path and) filename.",
    "",
    " The scan frequency file should have the following ascii file format:",
};
// These 21 lines follow the title on row 1 and fill rows 2 to 22; the opening empty string is the
// blank row 2. A page laid out this way can have at most 22 lines: a 23rd would end on row 24 and
// scroll the title away.
const std::vector<std::string> kPage2 = {
    "",
    "- scan file format with mode type on line 1, scan delay time in Ms on line 2,",
    "  and then freq.s in MHz on the next lines (only one freq. per line):",
    "",
    "   MODE        {either FM, FMN, USB, or LSB}",
    "   DELAY       {value in milliseconds, e.g. 1000, to wait between steps}",
    "   freq. 1     {freq. in MHz, e.g. 144.2, or 146.45, or 147.476}",
    "   freq. 2",
    "     .",
    "     .",
    "   freq. n     {note, the freq.s can be in any order.}",
    "",
    "Example for FMN, 100 Ms scan delay, and 5 freqs.:",
    "",
    "   FMN",
    "   100",
    "   145.01",
    "   145.03",
    "   144.202",
    "   444",
    "   50.055",
};
// Fills rows 2 to 17. The limits quoted here are plain text, so a change to the size of the
// frequency table or the log must be repeated by hand.
const std::vector<std::string> kPage3 = {
    "",
    "Scan Results provide the following logged information:",
    "",
    "   * Freqs. heard (note, squelch setting determines sensitivity). For",
    "     values in the 1.2 GHz band the leading '12' is replaced by hex 'C'.",
    "   * Number of times (HITS) freq. was heard",
    "   * Min. and Max. S-meter for freq. (note, S-meter is in % of full scale)",
    "   * First and most recent times a freq. was heard.",
    "",
    "Also shown is the number of PASSES, the number of times a set of",
    "frequencies has been scanned (including the current pass).",
    "",
    "Program restrictions are: max. number of scan freq. values is 2,000, max.",
    "number of logged freq.s is 304 (152 for CGA screen), scan freqs. can be",
    "from 50 to 1300 MHz (transceiver ignores freqs. it cannot tune). Smallest",
    "'range' scan step is 1 KHz.",
};
// The empty string at the end leaves row 12 blank, so the NUMLOCK line that show_help adds lands
// on row 13.
const std::vector<std::string> kPage4 = {
    "",
    "Keystroke Functions are:",
    "",
    "   ESC (or ESC return)    quit program.",
    "   PgUp/Dn                change scan results screens.",
    "   P                      print scan results ",
    "   S                      save ascii file of scan results table",
    "   W                      save a comma delimited file of scan results",
    "   F                      save a data control file for FT7361 by Ed Marlow",
    "   Y                      save a data control file for KORVEL",
    "",
};
// Has no empty string at the start, unlike pages 2 to 4: show_help moves the cursor to row 3
// before writing it.
const std::vector<std::string> kPage5 = {
    "NOTES:",
    "",
    "If the comport is not designated correctly KORVEL may interpret another",
    "serial device (e.g. modem or mouse) to be the FT-736R CAT. Although",
    "KORVEL may appear to run normally, it will likely report all frequencies",
    "as 'heard' or 'not heard'.",
    "",
    "To determine if KORVEL is communicating with the FT-736R observe that the",
    "CAT indicator is lit in the upper right of the transceiver's window and",
    "that the frequency is scanning.",
    "",
    "If your MONOCHROME MONITOR does not seem to display all of the characters",
    "at the top and bottom of the screen, run 'MODE BW80' in DOS before running",
    "Korvel.",
};

// Ends each line after printing it, so an empty string gives a blank row and the cursor is left at
// the start of the row below the text.
void write_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    print(line);
    print_line();
  }
}

// Prints at the cursor, black on white, and then returns to white on black; without that last step
// the page text would be inverse too. Callers must place the cursor first: turn_page does so by
// clearing the screen.
void write_title() {
  color(0, 7);
  print("Korvel 1.7 HELP");
  print_line();
  color(7, 0);
}

/// The prompt on row 25, outside the text area, then any one key.
void prompt_and_wait(const char* prompt) {
  // The cursor stays on row 25 after the prompt, so the caller has to clear or move it before
  // writing more text. Which key was pressed is ignored: ESC turns the page like any other.
  locate(25, 1);
  print(prompt);
  wait_for_key();
}

// The wait must come before cls, or the page would vanish before it was read. Clearing leaves row
// 25 alone, so the prompt stays visible while the next page is drawn.
void turn_page() {
  prompt_and_wait("- press any key to continue");
  cls();
  write_title();
}

}  // namespace

// Writes page 1 directly, then goes through turn_page before each later page, so every wait
// belongs to the page already on the screen. Colours are set at the start so that the result does
// not depend on what the caller left.
void show_help() {
  color(7, 0);
  cls();

  // Seven rows here, the title on row 8, a blank row 9 and 15 lines of text reach row 24. Ending
  // that last line scrolls everything up by one: the first line is lost and the title comes to
  // rest on row 7.
  write_lines({"Korvel 1.7", "Copyright (C) 2026 the Korvel developers.",
               "Free to use; provided as is, without warranty.", "", "", "", ""});
  write_title();
  print_line();
  write_lines(kPage1);

  turn_page();
  write_lines(kPage2);

  turn_page();
  write_lines(kPage3);

  turn_page();
  write_lines(kPage4);
  // Column 15 is where the inverse run starts; the 14 cells before it keep the normal colours
  // because the colour changes only after the tab.
  print_tab(15);
  color(0, 7);
  print("If keystrokes do not work TURN NUMLOCK OFF.");
  print_line();
  color(7, 0);

  turn_page();
  locate(3, 1);
  write_lines(kPage5);

  // This prompt is one character longer than the one it overwrites, 28 against 27, so nothing of
  // the old text is left on row 25.
  prompt_and_wait("- press any key to EXIT help");
  cls();
}

}  // namespace korvel
