/*
 * Checks the four adjustments of a printer against the settings store in both directions, each
 * test under its own TempHome. The first writes raw strings and reads them through
 * CPrinterSettings; the second saves through CPrinterSettings, then inspects the raw store and
 * loads the values again.
 */
#include "uPrinterSettings.h"

#include <gtest/gtest.h>

#include "TempHome.h"

namespace vy {
namespace {

TEST(CPrinterSettingsTest, ReadsTheFourValuesWithTheirDefaults) {
  test::TempHome home;
  const std::string key = "Software\\\\vyr2\\\\printers\\";
  SettingsStore store;
  store.write(key + "Adjusted", "right", "1.5");
  store.write(key + "Adjusted", "down", "-2");
  store.write(key + "Adjusted", "width", "0");  // used as it is
  store.write(key + "Adjusted", "height", "99.5");
  // Reading just the leading digits would give 1 here; the table below expects the default 0, so a
  // value counts whole or not at all.
  store.write(key + "Broken", "right", "1,5");  // written under a decimal comma
  store.write(key + "Broken", "width", "abc");

  struct Case {
    std::string printer;
    double right, down, width, height;
  };
  const Case cases[] = {
      {"Adjusted", 1.5, -2, 0, 99.5},
      {"Never adjusted", 0, 0, 100, 100},
      {"Broken", 0, 0, 100, 100},
      {"", 0, 0, 0, 0},  // no printer: nothing is read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    CPrinterSettings s(c.printer);
    EXPECT_EQ(s.settingRight, c.right);
    EXPECT_EQ(s.settingDown, c.down);
    EXPECT_EQ(s.settingWidth, c.width);
    EXPECT_EQ(s.settingHeight, c.height);
  }
}

TEST(CPrinterSettingsTest, SavesUnderThePrinterAndReadsBack) {
  test::TempHome home;
  CPrinterSettings s("テストプリンタ");
  s.settingRight = 10;
  s.settingDown = 0.25;
  s.settingWidth = 50;
  s.settingHeight = 100.125;
  s.saveSettings();
  SettingsStore store;
  EXPECT_EQ(store.read("Software\\\\vyr2\\\\printers\\テストプリンタ", "down"), "0.25");
  // The listing must give the bare printer name alone: a mangled name or a stray key beside it
  // fails here.
  EXPECT_EQ(store.subKeys("Software\\\\vyr2\\\\printers"),
            (std::vector<std::string>{"テストプリンタ"}));
  CPrinterSettings again("テストプリンタ");
  EXPECT_EQ(again.settingRight, 10);
  EXPECT_EQ(again.settingDown, 0.25);
  EXPECT_EQ(again.settingWidth, 50);
  EXPECT_EQ(again.settingHeight, 100.125);
}

}  // namespace
}  // namespace vy
