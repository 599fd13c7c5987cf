/*
 * Checks the wording of the settings label and the rate caption, the half-second window between
 * rate updates, and how both texts are cut to fit a buffer. Label and RateCaption call the
 * formatters with ample room and also hold the returned length against the string itself. The
 * decimal separator is an argument, so these cases can try a point, a comma and a two-byte
 * character without switching the locale.
 */
#include "core/captions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "locale_child.h"

namespace {

const char* const kMomayyez = "\xD9\xAB";  // U+066B

std::string Label(float aperture, float eye_sep, float focal, const char* separator) {
  char buf[128];
  const std::size_t length =
      FormatSettingsText(buf, sizeof buf, aperture, eye_sep, focal, separator);
  // The length is in bytes without the terminator, so a two-byte separator counts twice.
  EXPECT_EQ(length, std::strlen(buf));
  return buf;
}

std::string RateCaption(long double rate, int triangles, const char* separator) {
  char buf[128];
  const std::size_t length = FormatRateCaption(buf, sizeof buf, rate, triangles, separator);
  EXPECT_EQ(length, std::strlen(buf));
  return buf;
}

TEST(SettingsText, TwoDecimalsWithTheGivenSeparator) {
  struct Case {
    float aperture, eye_sep, focal;
    const char* separator;
    std::string expected;
  };
  // Besides the separators, the rows cover rounding: 0.54999995 becomes 0.55, and -0.0049996702
  // rounds to zero but keeps its sign as -0.00.
  const Case cases[] = {
      {45.0f, 0.5f, 40.0f, ".",
       kOUmlaut + "ffnung: 45.00" + kDegree + " Augenabstand: 0.50 Zielweite 40.00"},
      {45.0f, 0.5f, 40.0f, ",",
       kOUmlaut + "ffnung: 45,00" + kDegree + " Augenabstand: 0,50 Zielweite 40,00"},
      {0.0f, 0.54999995f, -0.5f, ",",
       kOUmlaut + "ffnung: 0,00" + kDegree + " Augenabstand: 0,55 Zielweite -0,50"},
      {130.0f, -0.0049996702f, 1234.5f, ".",
       kOUmlaut + "ffnung: 130.00" + kDegree + " Augenabstand: -0.00 Zielweite 1234.50"},
      // U+066B, the Arabic decimal separator, two bytes in UTF-8.
      {45.0f, 0.5f, 40.0f, kMomayyez,
       kOUmlaut + "ffnung: 45" + kMomayyez + "00" + kDegree + " Augenabstand: 0" + kMomayyez +
           "50 Zielweite 40" + kMomayyez + "00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Label(c.aperture, c.eye_sep, c.focal, c.separator), c.expected);
}

TEST(RateCaption, AddressTitleRateAndTriangles) {
  struct Case {
    long double rate;
    int triangles;
    const char* separator;
    const char* expected;
  };
  // The web address keeps its dot whatever the separator.
  const Case cases[] = {
      {0.0L, 100864, ".", "https://lorvane.org - Lorvane [0.00 FPS 100864 TRIs]"},
      {0.0L, 100864, ",", "https://lorvane.org - Lorvane [0,00 FPS 100864 TRIs]"},
      {59.996L, 100864, ",", "https://lorvane.org - Lorvane [60,00 FPS 100864 TRIs]"},
      {1.0L / 3.0L * 1000.0L, 0, ".", "https://lorvane.org - Lorvane [333.33 FPS 0 TRIs]"},
      {72.27L, 100864, kMomayyez,
       "https://lorvane.org - Lorvane [72\xD9\xAB"
       "27 FPS 100864 TRIs]"},
  };
  for (const Case& c : cases) EXPECT_EQ(RateCaption(c.rate, c.triangles, c.separator), c.expected);
  // rfind from position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(RateCaption(1.0L, 1, ".").rfind(kInitialCaption, 0), 0u)
      << "the rate caption begins with the initial caption";
}

TEST(RateCaption, WindowClosesAt500MsAndAcrossTheTickWrap) {
  struct Case {
    std::uint32_t now, start;
    bool closed;
  };
  // 0xFFFFFF00 lies 256 ticks before the wrap, so a now of 243 is 256 + 243 = 499 ticks later
  // although it is the smaller number.
  const Case cases[] = {
      {1499, 1000, false},
      {1500, 1000, true},
      {1501, 1000, true},
      {500, 0, true},
      {0, 0, false},
      {243, 0xFFFFFF00u, false},  // 499 across the wrap
      {244, 0xFFFFFF00u, true},   // 500 across the wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RateWindowClosed(c.now, c.start), c.closed) << c.now << " since " << c.start;
  }
}

TEST(Captions, TruncateIntoASmallBufferAndStayTerminated) {
  char buf[12];
  // The filler makes a write beyond the given size visible in the byte checked afterwards.
  std::memset(buf, 'x', sizeof buf);
  // A size of 8 holds 7 characters and the terminator, and the length returned is that of the cut
  // text, not of the full caption.
  EXPECT_EQ(FormatRateCaption(buf, 8, 12.5L, 3, ","), 7u);
  EXPECT_STREQ(buf, "https:/");
  EXPECT_EQ(buf[8], 'x') << "wrote past the given size";

  std::memset(buf, 'x', sizeof buf);
  // Ten bytes fit here: two for the umlaut and eight for the rest, up to and including the space.
  EXPECT_EQ(FormatSettingsText(buf, 11, 45.0f, 0.5f, 40.0f, ","), 10u);
  EXPECT_EQ(std::string(buf), kOUmlaut + "ffnung: ");
  EXPECT_EQ(buf[11], 'x');

  // With size 0 there is no room even for a terminator, so the text from the call before must
  // survive.
  EXPECT_EQ(FormatSettingsText(buf, 0, 45.0f, 0.5f, 40.0f, ","), 0u);
  EXPECT_EQ(buf[0], kOUmlaut[0]) << "a zero size must leave the buffer alone";

  // A separator of two bytes moves what follows it and is never cut in half.
  char label[24];
  struct Cut {
    std::size_t size;
    std::string expected;
  };
  // The text up to 45 takes 12 bytes. Size 13 just holds it with its terminator; size 14 has one
  // byte to spare, too little for the separator, so the result is the same; size 15 fits the
  // separator whole, and size 17 the two decimals as well.
  for (const Cut& c : {Cut{13, kOUmlaut + "ffnung: 45"}, Cut{14, kOUmlaut + "ffnung: 45"},
                       Cut{15, kOUmlaut + "ffnung: 45" + kMomayyez},
                       Cut{17, kOUmlaut + "ffnung: 45" + kMomayyez + "00"}}) {
    std::memset(label, 'x', sizeof label);
    EXPECT_EQ(FormatSettingsText(label, c.size, 45.0f, 0.5f, 40.0f, kMomayyez), c.expected.size())
        << c.size;
    EXPECT_EQ(std::string(label), c.expected) << c.size;
    EXPECT_EQ(label[c.size], 'x') << "wrote past the given size " << c.size;
  }
}

}  // namespace
