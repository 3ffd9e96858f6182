// The desktop's scale on X11 from what the desktop publishes: the XSETTINGS
// manager's property bytes and the resource database's Xft.dpi, each parsed
// without trusting a length in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/desktop_scale.h"

namespace {

// Builds _XSETTINGS_SETTINGS property bytes in either byte order and checks that xsettings_integer
// reports the integer named factor_name only when every count and length leads to it within the
// given bytes, leaving its output untouched otherwise. Lies are planted by overwriting length
// fields at fixed offsets of the built bytes, and good properties are cut at every size. xft_dpi
// is checked against resource database text, and x11_desktop_scale against both sources together.
constexpr char factor_name[] = "Gdk/WindowScalingFactor";

// The values are the type bytes written into the property; unknown is outside the three the
// builder gives a value layout for.
enum SettingType : unsigned char { integer = 0, text = 1, colour = 2, unknown = 7 };

struct Setting {
    SettingType type;
    std::string name;
    std::uint32_t number = 0;  // integer
    std::string string = {};   // text
};

// An _XSETTINGS_SETTINGS property as a settings manager writes it.
struct Bytes {
    // Chooses the byte order of every multi-byte field card() writes; the property's first byte
    // says which one to the reader.
    bool big_endian = false;
    std::vector<unsigned char> data;

    // Writes the low size bytes of value, most significant first when big endian: 0x0102 with size
    // 2 gives 01 02 big endian, 02 01 little.
    void card(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (big_endian ? size - 1 - i : i);
            data.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
    // Appends the bytes with no terminator, then zeros up to a multiple of 4: "Xft/DPI" (7 bytes)
    // takes 8.
    void padded(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        while (data.size() % 4 != 0) data.push_back(0);
    }
};

// count_said lets a case claim a different setting count; its default, UINT32_MAX, means the real
// count, so that value itself cannot be claimed.
std::vector<unsigned char> xsettings(bool big_endian, const std::vector<Setting>& settings,
                                     std::uint32_t count_said = UINT32_MAX) {
    Bytes b{big_endian, {}};
    // Byte-order flag, 1 for big endian and 0 for little, then three padding bytes, before the
    // serial and count make the header 12 bytes.
    b.data = {static_cast<unsigned char>(big_endian ? 1 : 0), 0, 0, 0};
    b.card(7, 4);  // serial
    b.card(count_said != UINT32_MAX ? count_said : std::uint32_t(settings.size()), 4);
    for (const Setting& s : settings) {
        b.card(s.type, 1);
        b.data.push_back(0);
        b.card(std::uint32_t(s.name.size()), 2);
        b.padded(s.name);
        b.card(3, 4);  // serial of its last change
        switch (s.type) {
            case integer: b.card(s.number, 4); break;
            case text:
                b.card(std::uint32_t(s.string.size()), 4);
                b.padded(s.string);
                break;
            // A colour takes 8 bytes of value, written here as two 4-byte fields.
            case colour: b.card(0x1111'2222, 4), b.card(0x3333'ffff, 4); break;
            // Four zero bytes follow, but a reader cannot know the size of a type it does not
            // know, so the case using it expects the search to stop there.
            case unknown: b.card(0, 4); break;
        }
    }
    return b.data;
}

const Setting font{text, "Gtk/FontName", 0, "Cantarell 11"};
const Setting cursor{colour, "Gtk/CursorColour"};
// An integer setting under another name, to show that a different integer is not mistaken for the
// factor.
const Setting dpi{integer, "Xft/DPI", 196608};
Setting factor(std::uint32_t n) { return {integer, factor_name, n}; }

// Where, in the bytes of xsettings(), a length field sits, to plant a lie.
constexpr std::size_t first_setting = 12;
// Each setting begins with its type byte and a padding byte, so its 2-byte name length sits 2
// bytes in.
constexpr std::size_t name_length_at = first_setting + 2;

// Writes little-endian only, so the cases that use it build their properties with big_endian
// false.
void put_little(std::vector<unsigned char>& data, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) data[at + std::size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

struct XsettingsCase {
    const char* name;
    std::vector<unsigned char> data;
    bool found;
    int value;
};

// Lets gtest print a case by its name rather than its bytes.
std::ostream& operator<<(std::ostream& out, const XsettingsCase& c) { return out << c.name; }

std::vector<XsettingsCase> xsettings_cases() {
    std::vector<XsettingsCase> cases = {
        {"alone_little_endian", xsettings(false, {factor(2)}), true, 2},
        {"alone_big_endian", xsettings(true, {factor(3)}), true, 3},
        {"among_string_colour_and_integer_little", xsettings(false, {font, cursor, dpi, factor(2), font}), true, 2},
        {"among_string_colour_and_integer_big", xsettings(true, {cursor, font, factor(2), dpi}), true, 2},
        {"negative_value_as_it_is", xsettings(false, {factor(0xffff'ffffu)}), true, -1},
        {"absent", xsettings(false, {font, cursor, dpi}), false, 0},
        {"no_settings", xsettings(false, {}), false, 0},
        {"named_as_a_string", xsettings(false, {{text, factor_name, 0, "2"}}), false, 0},
        {"longer_name_is_another", xsettings(false, {{integer, std::string(factor_name) + "X", 2}}), false, 0},
        {"shorter_name_is_another", xsettings(false, {{integer, "Gdk/WindowScaling", 2}}), false, 0},
        {"unknown_type_before_it_ends_the_reading", xsettings(false, {{unknown, "Odd/Thing"}, factor(2)}), false, 0},
        {"count_says_more_than_there_are", xsettings(false, {font, factor(2)}, 1000), true, 2},
        {"count_says_more_and_it_is_absent", xsettings(false, {font, dpi}, 1000), false, 0},
        {"count_says_fewer_than_there_are", xsettings(false, {font, factor(2)}, 1), false, 0},
        {"empty", {}, false, 0},
        {"header_only", {0, 0, 0, 0, 1, 0, 0, 0}, false, 0},
    };
    // Lengths that point past the end: of a name, and of a string before the setting.
    std::vector<unsigned char> long_name = xsettings(false, {factor(2)});
    // A name of 0xffff bytes cannot fit in what follows, so nothing may be read past the end.
    put_little(long_name, name_length_at, 0xffff, 2);
    cases.push_back({"name_length_past_the_end", long_name, false, 0});
    std::vector<unsigned char> long_string = xsettings(false, {font, factor(2)});
    // "Gtk/FontName" is 12 bytes, already a multiple of 4, so no padding comes before the serial.
    const std::size_t string_length_at = first_setting + 4 + 12 + 4;  // after "Gtk/FontName" and its serial
    put_little(long_string, string_length_at, 0xffff'fffe, 4);
    cases.push_back({"string_length_near_4g_past_the_end", long_string, false, 0});
    std::vector<unsigned char> short_string = xsettings(false, {font, factor(2)});
    // With 4 as the length, the reader resumes inside "Cantarell 11", so the factor that follows
    // is not reached.
    put_little(short_string, string_length_at, 4, 4);  // lands inside the string, read as the next setting
    cases.push_back({"string_length_short_misreads_the_rest", short_string, false, 0});
    return cases;
}

class XsettingsInteger : public ::testing::TestWithParam<XsettingsCase> {};

TEST_P(XsettingsInteger, FindsTheIntegerWithinTheBytes) {
    const XsettingsCase& c = GetParam();
    // Bytes of their own, so that a read past the end shows under the address sanitizer.
    const std::vector<unsigned char> own = c.data;
    // Preset to a value no case expects, to show that a miss leaves value as it was.
    int value = 12345;
    EXPECT_EQ(xsettings_integer(own.data(), own.size(), factor_name, value), c.found);
    EXPECT_EQ(value, c.found ? c.value : 12345);
}

INSTANTIATE_TEST_SUITE_P(Properties, XsettingsInteger, ::testing::ValuesIn(xsettings_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cut of a good property short of its end, in either byte order, is
// no setting: the factor is the last thing in it.
TEST(XsettingsInteger, EveryTruncationIsNoSetting) {
    for (const bool big_endian : {false, true}) {
        const std::vector<unsigned char> whole = xsettings(big_endian, {font, cursor, dpi, factor(2)});
        int value = 0;
        ASSERT_TRUE(xsettings_integer(whole.data(), whole.size(), factor_name, value));
        // The factor is written last, so every size short of the whole loses at least its last
        // byte.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const std::vector<unsigned char> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
            value = 12345;
            EXPECT_FALSE(xsettings_integer(cut.data(), cut.size(), factor_name, value))
                << size << " bytes, big endian " << big_endian;
            EXPECT_EQ(value, 12345);
        }
    }
}

TEST(XsettingsInteger, NoBytes) {
    int value = 0;
    // Null with a size of 0 must be taken as no property, not dereferenced.
    EXPECT_FALSE(xsettings_integer(nullptr, 0, factor_name, value));
}

struct DpiCase {
    const char* name;
    const char* resources;
    double dpi;
};

std::ostream& operator<<(std::ostream& out, const DpiCase& c) { return out << c.name; }

// Values are the resource database's text; 0 is the expected answer wherever no usable positive
// Xft.dpi stands on a line of its own.
const DpiCase dpi_cases[] = {
    {"tab_as_xrdb_writes_it", "Xft.dpi:\t192\n", 192},
    {"among_other_lines", "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
    {"no_blank_no_newline", "Xft.dpi:192", 192},
    {"blanks_around_and_cr", "  Xft.dpi  :  120  \r\n", 120},
    {"fraction", "Xft.dpi:\t144.5\n", 144.5},
    {"last_line_wins", "Xft.dpi:\t96\nXft.dpi:\t192\n", 192},
    {"last_line_unreadable_wins", "Xft.dpi:\t192\nXft.dpi:\tlarge\n", 0},
    {"absent", "Xcursor.size:\t24\n", 0},
    {"empty", "", 0},
    {"commented_out", "!Xft.dpi:\t192\n", 0},
    {"other_resource_with_the_prefix", "Xft.dpiScale:\t2\n", 0},
    {"other_class", "Foo.Xft.dpi:\t192\n", 0},
    {"no_value", "Xft.dpi:\n", 0},
    {"no_colon", "Xft.dpi\t192\n", 0},
    {"negative", "Xft.dpi:\t-192\n", 0},
    {"zero", "Xft.dpi:\t0\n", 0},
    {"words_after_the_number", "Xft.dpi:\t192 dots\n", 0},
    {"not_a_number", "Xft.dpi:\tnan\n", 0},
};

class XftDpi : public ::testing::TestWithParam<DpiCase> {};

TEST_P(XftDpi, ReadsTheResource) {
    const DpiCase& c = GetParam();
    EXPECT_DOUBLE_EQ(xft_dpi(c.resources), c.dpi);
}

INSTANTIATE_TEST_SUITE_P(Databases, XftDpi, ::testing::ValuesIn(dpi_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XftDpi, NoDatabase) { EXPECT_EQ(xft_dpi(nullptr), 0); }

// The scaling factor first, Xft.dpi / 96 where there is none, 1 where neither says.
TEST(X11DesktopScale, FactorThenDpiThenOne) {
    const std::vector<unsigned char> two = xsettings(false, {font, factor(2)});
    // A factor of 0 counts as none, so the scale falls to the database: 144 / 96 gives 1.5.
    const std::vector<unsigned char> zero = xsettings(false, {factor(0)});
    const std::vector<unsigned char> none = xsettings(false, {font, dpi});
    // Dropping the last byte breaks the factor's value, so 288 / 96 gives 3 from the database
    // instead.
    std::vector<unsigned char> broken = two;
    broken.pop_back();
    EXPECT_EQ(x11_desktop_scale(two.data(), two.size(), "Xft.dpi:\t96\n"), 2.0);
    EXPECT_EQ(x11_desktop_scale(two.data(), two.size(), nullptr), 2.0);
    EXPECT_EQ(x11_desktop_scale(none.data(), none.size(), "Xft.dpi:\t192\n"), 2.0);
    EXPECT_EQ(x11_desktop_scale(zero.data(), zero.size(), "Xft.dpi:\t144\n"), 1.5);
    EXPECT_EQ(x11_desktop_scale(broken.data(), broken.size(), "Xft.dpi:\t288\n"), 3.0);
    EXPECT_EQ(x11_desktop_scale(nullptr, 0, "Xft.dpi:\t192\n"), 2.0);
    // The property's Xft/DPI setting is not used for the scale: with no factor and no Xft.dpi
    // resource the answer is 1.
    EXPECT_EQ(x11_desktop_scale(none.data(), none.size(), "Xcursor.size:\t24\n"), 1.0);
    EXPECT_EQ(x11_desktop_scale(nullptr, 0, nullptr), 1.0);
}

}  // namespace
