// The caller line's parts: the number from each caller-ID source, the country code, the line's
// form, and the batch file with the new line in place of its first one.
#include "sysop/callerline.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ploven::sysop {
namespace {

// Table-driven checks of text going in and text coming out: a caller-ID report becomes a bare
// digit string, the digits lose their country code, and the finished line replaces the first line
// of a batch file. Each table is walked by a loop of EXPECT checks, so a failing row names itself
// and the rows after it still run. The first two tests share one row type, and the others with a
// table declare their own. No test leaves anything behind for another, so they can run in any
// order.
struct NumberCase {
  std::string_view reported;
  std::string_view digits;  // empty: no number
};

TEST(CallerNumberFromText, DigitsOrNone) {
  // Blanks, line ends, dashes, dots, slashes, parentheses and a leading plus are dropped, but one
  // letter rejects the whole text, so "555123456x" gives no number rather than nine digits. Twenty
  // digits still pass and twenty-one do not. The last row is split after \0 because "\01234" would
  // be read as a longer octal escape, and it needs its length (3 + 1 + 4 = 8) because a view made
  // from a plain literal would stop at the NUL.
  constexpr NumberCase kCases[] = {
      {"5551234567", "5551234567"},
      {" 555-123-4567\r\n", "5551234567"},
      {"+1 (555) 123.4567", "15551234567"},
      {"555/1234567", "5551234567"},
      {"", ""},
      {"   ", ""},
      {"P", ""},
      {"o", ""},
      {"Private", ""},
      {"PRIVATE", ""},
      {"Out-of-area", ""},
      {"none", ""},
      {"Anonymous", ""},
      {"---", ""},
      {"5551234567 JANE", ""},  // more than a number
      {"555123456x", ""},
      {"12345678901234567890", "12345678901234567890"},
      {"123456789012345678901", ""},  // too long for a telephone number
      {std::string_view("555\0"
                        "1234",
                        8),
       ""},
  };
  for (const NumberCase& c : kCases) {
    const CallerNumber number = number_from_text(c.reported);
    // PrintToString escapes CR, LF and NUL, which would otherwise garble the failure message.
    EXPECT_EQ(number.digits, c.digits) << ::testing::PrintToString(std::string(c.reported));
    // Exactly one of the two is filled: "5551234567" has digits and no reason, "P" has a reason
    // and no digits.
    EXPECT_EQ(number.why_none.empty(), !c.digits.empty())
        << ::testing::PrintToString(std::string(c.reported));
  }
}

TEST(CallerNumberFromModemReport, TheLastNumberLineInEachFormMgettyReads) {
  // The keyword must stand whole at the start of its line: NMBRX, +CLIPX and an NMBR inside the
  // NAME value give nothing, while DDN_NMBR counts and case does not matter. A +CLIP value ends at
  // its comma, so the 129 after the number is never joined to it. Where several number lines stand
  // in one report the later one wins, even when the two are of different kinds.
  constexpr NumberCase kCases[] = {
      {"RING\r\n\r\nDATE = 1224\r\nTIME = 1203\r\nNMBR = 8475550001\r\nNAME = JANE CALLER\r\n"
       "\r\nRING\r\n",
       "8475550001"},
      {"DATE=1224\nTIME=1203\nNMBR=8475550001\nNAME=JANE\n", "8475550001"},
      {"nmbr = 847-555-0001", "8475550001"},
      {"NMBR = P\r\nNAME = P\r\n", ""},
      {"NMBR = O\r\n", ""},
      {"NMBR = 5550000000\r\nRING\r\nNMBR = 8475550001\r\n", "8475550001"},
      {"RING\r\nRING\r\n", ""},
      {"NAME = NMBR 8475550001\r\n", ""},
      {"NMBRX = 8475550001\r\n", ""},
      {"", ""},
      {"NMBR=8475550001", "8475550001"},
      {"NMBR  =  8475550001", "8475550001"},
      {"DDN_NMBR= 8475550001\r\n", "8475550001"},
      {"DDN_NMBR = 847-555-0001\r\n", "8475550001"},
      {"RING\r\n+CLIP: \"+18475550001\",145,,,,0\r\n", "18475550001"},
      {"+CLIP: \"8475550001\",129\r\n", "8475550001"},
      {"+CLIP: 8475550001,129\r\n", "8475550001"},
      {"+CLIP: \"\",128,,,,1\r\n", ""},  // withheld: no digits
      {"+CLIPX: \"8475550001\"\r\n", ""},
      {"NMBR = 5550000000\r\n+CLIP: \"8475550001\",129\r\n", "8475550001"},
  };
  for (const NumberCase& c : kCases) {
    EXPECT_EQ(number_from_modem_report(c.reported).digits, c.digits)
        << ::testing::PrintToString(std::string(c.reported));
  }
}

// mgetty's CALLER_ID for each report line it reads (cnd.c's cndtable, and ring.c for the RING
// forms, the ZyXEL FM: line and a line of bare digits), as mgetty 1.2.1 passes it in the
// environment and for \Y: the rest of the line after the table's text, quotes and control bytes
// made blanks; where two values are given, the first is Debian's 1.2.1-1.2, whose GSM line keeps
// only the first run of digits, and the second mgetty's own. A GSM report without a number gives
// Debian's build the type (128), or whatever digit follows in its memory (0): neither may verify
// a caller whose data phone is 128.
TEST(CallerNumberFromMgetty, EachReportFormAsMgettyPassesIt) {
  struct Case {
    std::string_view report_line;  // what the modem sent, for the message
    std::string_view caller_id;
    std::string_view digits;  // empty: no number
  };
  constexpr Case kCases[] = {
      {"NMBR = 5551234567", "5551234567", "5551234567"},
      {"NMBR = 555-123-4567", "555-123-4567", "5551234567"},
      {"NMBR = \"555 1234\"", " 555 1234 ", "5551234"},
      {"NMBR = P", "P", ""},
      {"NMBR = O", "O", ""},
      {"NMBR=5551234", "5551234", "5551234"},
      {"NMBR= (nothing after it: CALLER_ID unset)", "", ""},
      {"DDN_NMBR= 5551234", "5551234", "5551234"},
      {"CALLER NUMBER: 5551234", "5551234", "5551234"},
      {"REASON FOR NO CALLER NUMBER: P", "P", ""},
      {"REASON FOR NO CALLER NUMBER: OUT OF AREA", "OUT OF AREA", ""},
      {"CALLER'S NUMBER: 5551234", "5551234", "5551234"},
      {"NBR=5551234", "5551234", "5551234"},
      {"CallerID: 5551234", "5551234", "5551234"},
      {"Diverting number:5551234", "5551234", "5551234"},
      {"FM:5551234 TO:999", "5551234", "5551234"},
      {"RING;08912345;08765", "08912345", "08912345"},
      {"RING 5551234", "5551234", "5551234"},
      {"RING: 1 DN1 5551234 0", "5551234", "5551234"},
      {"5551234 X", "5551234", "5551234"},
      {"(no caller-ID report)", "none", ""},
      {"+CLIP: \"5551234\",129 (Debian)", "5551234", "5551234"},
      {"+CLIP: \"5551234\",129", " 5551234 ,129", "5551234"},
      {"+CLIP: \"+495551234\",145,,,,0 (Debian)", "495551234", "495551234"},
      {"+CLIP: \"+495551234\",145,,,,0", " +495551234 ,145,,,,0", "495551234"},
      {"+CLIP: \"5551234\",129,,,\"JANE, CALLER\",0", " 5551234 ,129,,, JANE, CALLER ,0",
       "5551234"},
      {"+CLIP: \"\",128,,,,1 (Debian)", "128", ""},
      {"+CLIP: \"\",128,,,,1", "  ,128,,,,1", ""},
      {"+CLIP: \"\", (Debian)", "0", ""},
      {"+CLIP: \"\",", "  ,", ""},
      // No number form: text, or a comma without a GSM type after it.
      {"NMBR = JANE CALLER", "JANE CALLER", ""},
      {"NMBR = 5551234 JANE", "5551234 JANE", ""},
      {"+CLIP: \"JANE\",129", " JANE ,129", ""},
      {"+CLIP: \"5551234\",JANE", " 5551234 ,JANE", ""},
      {"+CLIP: \"5551234\",1290", " 5551234 ,1290", ""},
      {"NMBR = 555,1234", "555,1234", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.report_line));
    const CallerNumber number = number_from_mgetty(c.caller_id);
    EXPECT_EQ(number.digits, c.digits) << ::testing::PrintToString(std::string(c.caller_id));
    EXPECT_EQ(number.why_none.empty(), !c.digits.empty()) << number.why_none;
  }
}

// What the script module writes for a call; `cid` and the connection vary by case.
std::string client_report(std::string_view protocol, std::string_view peer, std::string_view port,
                          std::string_view terminal, std::string_view cid) {
  // Values go in as they are, without escaping, so a line break inside one would start a new line
  // of the report.
  return "PROTOCOL=" + std::string(protocol) + "\r\nPEER=" + std::string(peer) +
         "\r\nPORT=" + std::string(port) + "\r\nTERMINAL=" + std::string(terminal) +
         "\r\nCID=" + std::string(cid) + "\r\n";
}

// Only a connection that a named front end made gives a number: a telnet caller picks his
// terminal type and his location (which Synchronet copies into the client address), but not
// the address he connects from nor, behind a firewall, the port he reaches.
TEST(CallerNumberFromSynchronetClient, OnlyFromANamedFrontEnd) {
  // Address and port count as a pair. The rows below match one without the other, and neither half
  // is enough.
  const std::vector<FrontEnd> front_ends = {{"127.0.0.1", "2323"}, {"::1", "2323"}};
  // The reports are put together at run time, so the rows own them as strings and the table cannot
  // be constexpr.
  struct Case {
    std::string name, report;
    std::string_view digits;
  };
  const Case kCases[] = {
      {"front end", client_report("Telnet", "127.0.0.1", "2323", "sexpots", "8475550001"),
       "8475550001"},
      {"front end over IPv6", client_report("Telnet", "::1", "2323", "SEXPOTS", "847-555-0001"),
       "8475550001"},
      {"front end, withheld", client_report("Telnet", "127.0.0.1", "2323", "sexpots", "P"), ""},
      {"front end, unknown", client_report("Telnet", "127.0.0.1", "2323", "sexpots", "Unknown"),
       ""},
      {"telnet caller forging location and terminal type",
       client_report("Telnet", "203.0.113.7", "23", "sexpots", "8475550001"), ""},
      {"forged from outside to the front end's port",
       client_report("Telnet", "203.0.113.7", "2323", "sexpots", "8475550001"), ""},
      {"local program to the public port",
       client_report("Telnet", "127.0.0.1", "23", "sexpots", "8475550001"), ""},
      {"front end's peer, other terminal: the address is an IP",
       client_report("Telnet", "127.0.0.1", "2323", "ANSI", "127.0.0.1"), ""},
      {"SSH", client_report("SSH", "127.0.0.1", "2323", "sexpots", "8475550001"), ""},
      {"RLogin", client_report("RLogin", "127.0.0.1", "2323", "sexpots", "8475550001"), ""},
      {"location with shell words",
       client_report("Telnet", "127.0.0.1", "2323", "sexpots", "8475550001;touch X"), ""},
      // A line that a value brought along does not replace the writer's own, which came first.
      {"second PEER line",
       client_report("Telnet", "203.0.113.7", "23", "sexpots", "8475550001") +
           "PEER=127.0.0.1\r\nPORT=2323\r\n",
       ""},
      {"no PEER line", "PROTOCOL=Telnet\nPORT=2323\nTERMINAL=sexpots\nCID=8475550001\n", ""},
      {"empty report", "", ""},
  };
  for (const Case& c : kCases) {
    const CallerNumber number = number_from_synchronet_client(c.report, front_ends);
    EXPECT_EQ(number.digits, c.digits) << c.name;
    EXPECT_EQ(number.why_none.empty(), !c.digits.empty()) << c.name << ": " << number.why_none;
  }
  // With an empty list even the report that passes in the first row gives no number.
  EXPECT_EQ(number_from_synchronet_client(
                client_report("Telnet", "127.0.0.1", "2323", "sexpots", "8475550001"), {})
                .digits,
            "")
      << "no front end named: no number";
}

TEST(FrontEndFromText, AddressAndPort) {
  EXPECT_EQ(front_end_from_text("127.0.0.1:2323")->address, "127.0.0.1");
  EXPECT_EQ(front_end_from_text("127.0.0.1:2323")->port, "2323");
  EXPECT_EQ(front_end_from_text("[::1]:2323")->address, "::1");
  // The last colon separates the port, so an IPv6 address is split rightly without brackets too:
  // "::1:2323" gives "::1" and "2323".
  EXPECT_EQ(front_end_from_text("::1:2323")->address, "::1");
  // In turn: no port, an empty port, an empty address, a port with a letter, and a port of six
  // digits.
  for (const std::string_view bad : {"127.0.0.1", "127.0.0.1:", ":23", "host:2x", "h:123456"})
    EXPECT_FALSE(front_end_from_text(bad)) << bad;
}

TEST(CountryCode, DroppedWhenItLeadsTheNumber) {
  struct Case {
    std::string_view digits, code, want;
  };
  // A leading 00 goes together with the code: 00447911123456 loses 0044. A single 0 is not taken
  // for it, so 07911123456 stays whole. The code is also kept when nothing would be left after it
  // ("1" with code "1"), and an empty code changes nothing.
  constexpr Case kCases[] = {
      {"15551234567", "1", "5551234567"},
      {"5551234567", "1", "5551234567"},
      {"0015551234567", "1", "5551234567"},
      {"447911123456", "44", "7911123456"},
      {"00447911123456", "44", "7911123456"},
      {"07911123456", "44", "07911123456"},
      {"1", "1", "1"},
      {"", "1", ""},
      {"15551234567", "", "15551234567"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(without_country_code(c.digits, c.code), c.want) << c.digits << " " << c.code;
  }
}

TEST(CallerLineText, SixSingleBlanksAndTheNumberLast) {
  host::LocalTime when;
  when.year = 2026;
  when.month = 3;
  when.day = 7;
  when.hour = 9;
  when.minute = 5;
  // Month, day, hour and minute are padded to two digits, while the texts passed in are written as
  // they are.
  EXPECT_EQ(caller_line_text({when, "60", "1", "5551234567"}),
            "REM CID 03-07-2026 60 09:05 1 5551234567");
  // Without a number the sixth blank still ends the line, so the count of blanks stays the same.
  EXPECT_EQ(caller_line_text({when, "120", "12", ""}), "REM CID 03-07-2026 120 09:05 12 ");
}

TEST(BatchFileWithCallerLine, KeepsEveryByteAfterTheFirstLine) {
  struct Case {
    std::string_view name, batch, want;
  };
  // The new line takes over the end of the old one, LF or CR LF. Where the old line had no end, or
  // ended at a lone CR or at Ctrl-Z, the new one gets CR LF. An LF ends a line by itself only if
  // the file holds no CR: in "REM\nCID old\r\nrest" the first line runs up to the CR LF and is
  // replaced whole. Ctrl-Z is not part of the line and stays after the new one. The NUL row gives
  // its length, 10, on both sides, since a plain literal would end at the NUL.
  const Case kCases[] = {
      {"dos lines", "REM CID old 1 2 3 5550000000\r\n@ECHO OFF\r\nplovchk\r\n",
       "NEW\r\n@ECHO OFF\r\nplovchk\r\n"},
      {"unix lines", "REM CID old 1 2 3 5550000000\n#!/bin/sh\nplovchk\n",
       "NEW\n#!/bin/sh\nplovchk\n"},
      {"new file", "", "NEW\r\n"},
      {"one line without its end", "REM CID old", "NEW\r\n"},
      {"one unix line", "REM CID old\n", "NEW\n"},
      {"a lone LF in a file with CR is data", "REM\nCID old\r\nrest\r\n", "NEW\r\nrest\r\n"},
      {"CR without LF", "REM CID old\rrest\r", "NEW\r\nrest\r"},
      {"Ctrl-Z ends the first line", "REM CID\x1arest", "NEW\r\n\x1arest"},
      {"Ctrl-Z after the batch", "old\r\nplovchk\r\n\x1a", "NEW\r\nplovchk\r\n\x1a"},
      {"empty first line", "\r\n@ECHO OFF\r\n", "NEW\r\n@ECHO OFF\r\n"},
      {"NUL bytes kept", std::string_view("old\r\na\0b\r\n", 10),
       std::string_view("NEW\r\na\0b\r\n", 10)},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(with_caller_line(c.batch, "NEW"), c.want) << c.name;
  }
}

}  // namespace
}  // namespace ploven::sysop
