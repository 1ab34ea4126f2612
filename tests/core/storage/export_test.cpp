#include "storage/Export.h"

#include "lib/Mytime.h"
#include "lib/io/Binary_io.h"
#include "storage/Data_file.h"
#include "storage/Realtimedatareader.h"

#include "storage/Export_readers.h"
#include "support/TempDir.h"
#include "testkit/Bytes.h"
#include "testkit/Classic_writer.h"
#include "testkit/Compressed_writer.h"
#include "testkit/Realtime_writer.h"
#include "testkit/Synthetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <cstdlib>
#include <set>

using data_file::IndexKind;
using testsupport::as_float;
using testsupport::LasFile;
using testsupport::read_csv;
using testsupport::read_las;
using testsupport::TempDir;

namespace {

constexpr std::size_t record_count = 40;
constexpr std::size_t param_count = 6;

std::string export_text(const FileStorage& model, const data_export::Options& options)
{
    std::string text;
    data_export::write(model, options, [&text](std::string_view piece) { text += piece; });
    return text;
}

data_export::Options options(data_export::Format format, IndexKind index = IndexKind::time, char separator = ',')
{
    data_export::Options result;
    result.format = format;
    result.index = index;
    result.separator = separator;
    return result;
}

// Parameters whose short texts repeat and clash with the record fields' mnemonics.
std::vector<FileStorageParam> fixture_params()
{
    std::vector<FileStorageParam> params = testkit::synthetic_params(param_count);
    params[1].text2 = "DEPT";  // the record depth's mnemonic
    params[2].text2 = "";      // falls back to the name, Cyrillic
    params[3].text2 = "wob";   // the same as the next one but for case
    params[4].text2 = "WOB";
    return params;
}

// Records with a NaN, an infinity and a negative zero among the values.
std::vector<FileStorageItem> fixture_records()
{
    std::vector<FileStorageItem> records = testkit::synthetic_records(record_count, param_count, 11);
    records[3].values[1] = NAN;
    records[5].values[2] = INFINITY;
    records[7].values[0] = -0.0f;
    records[9].values[4] = 0.1f;
    return records;
}

struct Kind {
    const char* label;
    IndexKind index;
    // Writes the file into the folder and returns its path (the base path of a set).
    std::function<std::string(const TempDir&)> write;
    std::optional<int> form_version = std::nullopt;
};

std::string write_classic(const TempDir& dir, const char* name)
{
    std::vector<testkit::ClassicRecord> classic;
    for (const FileStorageItem& item : testkit::synthetic_records(record_count, param_count, 11))
        classic.push_back(testkit::classic_record_from(item));
    testkit::write_file(dir.file("inpgti.nbl"), testkit::classic_param_list(fixture_params()));
    testkit::write_file(dir.file(name), testkit::classic_file(classic));
    return dir.file(name);
}

std::string write_realtime(const TempDir& dir, const char* name, int version)
{
    const std::vector<std::string> texts = {"Месторождение=Южное", "Куст=12", "Время начала=12:30"};
    testkit::write_file(dir.file(name), testkit::realtime_file(fixture_params(), fixture_records(), texts, version));
    return dir.file(name);
}

const Kind kinds[] = {
    {"classic time file", IndexKind::time, [](const TempDir& d) { return write_classic(d, "run1.tim"); }},
    {"classic depth file", IndexKind::depth, [](const TempDir& d) { return write_classic(d, "run1.dep"); }},
    {"old real-time time file", IndexKind::time, [](const TempDir& d) { return write_realtime(d, "a.realtim", 0); }},
    {"new real-time depth file", IndexKind::depth, [](const TempDir& d) { return write_realtime(d, "a.realdep", 2); }},
    {"new real-time lag file", IndexKind::depth, [](const TempDir& d) { return write_realtime(d, "a.reallag", 2); }},
    {"compressed single stream", IndexKind::depth,
     [](const TempDir& d) {
         testkit::write_file(d.file("a.realdep.compr1"),
                             testkit::single_stream(testkit::synthetic_compressed_set(record_count, param_count, 3)));
         return d.file("a.realdep.compr1");
     }},
    {"column-file set of form 0", IndexKind::time,
     [](const TempDir& d) {
         testkit::write_compressed_set(testkit::synthetic_compressed_set(record_count, param_count, 4),
                                       d.file("s.realtim"), 0);
         return d.file("s.realtim");
     },
     0},
    {"column-file set of form 2", IndexKind::depth,
     [](const TempDir& d) {
         testkit::write_compressed_set(testkit::synthetic_compressed_set(record_count, param_count, 5),
                                       d.file("s.realdep"), 2);
         return d.file("s.realdep");
     },
     2},
};

// Equal as floats, with an empty or null field exactly where the value is not finite.
void expect_number(const std::string& field, float value, std::string_view missing)
{
    if (!std::isfinite(value)) {
        EXPECT_EQ(field, missing);
        return;
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(as_float(field)), std::bit_cast<std::uint32_t>(value))
        << field << " for " << value;
}

const std::regex legal_mnemonic("[A-Z0-9_]+");

} // namespace

class ExportOfEveryKind : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        path = GetParam().write(dir);
        data_file::load(model, path, GetParam().form_version);
        ASSERT_EQ(model.records.size(), record_count);
    }
    TempDir dir;
    std::string path;
    FileStorage model;
};

TEST_P(ExportOfEveryKind, CsvReadsBackEveryRecordAndValue)
{
    const auto rows = read_csv(export_text(model, options(data_export::Format::csv)), ',');
    ASSERT_EQ(rows.size(), record_count + 1);
    const std::size_t columns = 4 + static_cast<std::size_t>(model.param_count);
    EXPECT_EQ(rows[0][0], "Время");
    EXPECT_EQ(rows[0][4], model.params[0].name + " (" + model.params[0].text1 + ")");
    for (std::size_t r = 0; r < record_count; ++r) {
        SCOPED_TRACE(r);
        const FileStorageItem& record = *model.records[r];
        const auto& row = rows[r + 1];
        ASSERT_EQ(row.size(), columns);
        EXPECT_EQ(row[0], data_export::iso_date_time(record.time));
        expect_number(row[1], record.depth_z, "");
        expect_number(row[2], record.depth_cur, "");
        expect_number(row[3], record.lag_depth, "");
        for (std::size_t c = 0; c < record.values.size(); ++c)
            expect_number(row[4 + c], record.values[c], "");
    }
}

TEST_P(ExportOfEveryKind, LasHasItsSectionsUniqueLegalCurvesAndEveryValue)
{
    const IndexKind index = data_file::index_kind_of(path);
    EXPECT_EQ(index, GetParam().index);
    const LasFile las = read_las(export_text(model, options(data_export::Format::las, index)));

    const bool has_texts = !model.text_values.lines().empty();
    const std::vector<std::string> order = has_texts ? std::vector<std::string>{"V", "W", "C", "O", "A"}
                                                     : std::vector<std::string>{"V", "W", "C", "A"};
    EXPECT_EQ(las.section_order, order);
    EXPECT_TRUE(las.bad_lines.empty()) << las.bad_lines.front();
    ASSERT_NE(las.find('V', "VERS"), nullptr);
    EXPECT_EQ(las.find('V', "VERS")->value, "2.0");
    EXPECT_EQ(las.find('V', "WRAP")->value, "NO");
    EXPECT_EQ(las.find('W', "NULL")->value, "-999.25");
    for (const char* required : {"STRT", "STOP", "STEP", "COMP", "WELL", "FLD", "LOC", "SRVC", "DATE", "UWI"})
        EXPECT_NE(las.find('W', required), nullptr) << required;

    const auto& curves = las.headers.at('C');
    std::set<std::string> mnemonics;
    for (const auto& curve : curves) {
        EXPECT_TRUE(std::regex_match(curve.mnemonic, legal_mnemonic)) << curve.mnemonic;
        EXPECT_TRUE(mnemonics.insert(curve.mnemonic).second) << curve.mnemonic;
    }
    ASSERT_EQ(curves.size(), 4 + static_cast<std::size_t>(model.param_count));
    EXPECT_EQ(curves[0].mnemonic, index == IndexKind::depth ? "DEPT" : "TIME");
    EXPECT_EQ(curves[4].description, model.params[0].name);

    ASSERT_EQ(las.data.size(), record_count);
    const FileStorageItem& first = *model.records.front();
    const FileStorageItem& last = *model.records.back();
    if (index == IndexKind::depth) {
        expect_number(las.find('W', "STRT")->value, first.depth_z, "-999.25");
        expect_number(las.find('W', "STOP")->value, last.depth_z, "-999.25");
        EXPECT_EQ(las.find('W', "STRT")->unit, "M");
    }
    else {
        EXPECT_EQ(las.find('W', "STRT")->value, std::to_string(first.time));
        EXPECT_EQ(las.find('W', "STOP")->value, std::to_string(last.time));
        EXPECT_EQ(las.find('W', "STRT")->unit, "S");
    }
    const lib::TimeFields day = lib::split_seconds(first.time);
    EXPECT_EQ(las.find('W', "DATE")->value, data_export::iso_date_time(lib::to_seconds(day.year, day.month, day.day, 0, 0, 0)).substr(0, 10));

    for (std::size_t r = 0; r < record_count; ++r) {
        SCOPED_TRACE(r);
        const FileStorageItem& record = *model.records[r];
        const auto& row = las.data[r];
        ASSERT_EQ(row.size(), curves.size());
        const std::size_t time_column = index == IndexKind::depth ? 1 : 0;
        EXPECT_EQ(row[time_column], std::to_string(record.time));
        expect_number(row[1 - time_column], record.depth_z, "-999.25");
        expect_number(row[2], record.depth_cur, "-999.25");
        expect_number(row[3], record.lag_depth, "-999.25");
        for (std::size_t c = 0; c < record.values.size(); ++c)
            expect_number(row[4 + c], record.values[c], "-999.25");
    }
}

TEST_P(ExportOfEveryKind, WitsmlIsValidWithARowPerRecordOnTheIndexAxis)
{
    const IndexKind index = data_file::index_kind_of(path);
    data_export::Options witsml = data_export::options_for(path, data_export::Format::witsml);
    witsml.utc_offset_minutes = 300;
    const std::string text = export_text(model, witsml);
    const std::string xml = dir.write("export.xml", text);
    const std::string schema = std::string(WITSML_SCHEMAS) + "/witsml_v1.4.1.1_data/xsd_schemas/obj_log.xsd";
    EXPECT_EQ(std::system(("xmllint --noout --nonet --schema '" + schema + "' '" + xml + "' 2>/dev/null").c_str()), 0)
        << text.substr(0, 4000);
    std::size_t rows = 0;
    for (auto at = text.find("<data>"); at != std::string::npos; at = text.find("<data>", at + 1))
        ++rows;
    std::size_t placed = 0;
    for (const auto& record : model.records)
        placed += index == IndexKind::time || (record->stamped != 0 && std::isfinite(record->depth_z));
    EXPECT_EQ(rows, placed);
    EXPECT_NE(text.find(index == IndexKind::depth ? "<indexType>measured depth</indexType>"
                                                  : "<indexType>date time</indexType>"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExportOfEveryKind, testing::ValuesIn(kinds),
                         [](const testing::TestParamInfo<Kind>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(ExportCsv, FieldsWithTheSeparatorOrQuotesAreQuotedAndNumbersKeepTheirDot)
{
    FileStorage model;
    FileStorageParam a;
    a.name = "Расход; вход";
    a.text1 = "л/с";
    FileStorageParam b;
    b.name = "Давл \"вх\"";
    model.add_parameter(a);
    model.add_parameter(b);
    FileStorageItem record;
    record.time = lib::to_seconds(2021, 3, 7, 9, 5, 3);
    record.depth_z = 1500.25f;
    record.values = {0.5f}; // the second value is missing
    model.add_record(record);

    const std::string text = export_text(model, options(data_export::Format::csv, IndexKind::time, ';'));
    const auto rows = read_csv(text, ';');
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Время", "Глубина Z (м)", "Глубина тек. (м)", "Глубина отст. (м)",
                                                 "Расход; вход (л/с)", "Давл \"вх\""}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2021-03-07T09:05:03", "1500.25", "0", "0", "0.5", ""}));
    EXPECT_NE(text.find("\"Давл \"\"вх\"\"\""), std::string::npos) << text;
}

TEST(ExportTime, IsoDateTimeOfTheStationClock)
{
    const struct {
        std::uint32_t time;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00"},
        {lib::to_seconds(2021, 3, 7, 9, 5, 3), "2021-03-07T09:05:03"},
        {lib::to_seconds(2020, 2, 29, 23, 59, 59), "2020-02-29T23:59:59"},
        {lib::to_seconds(2020, 3, 1, 0, 0, 0), "2020-03-01T00:00:00"},
        // The station's calendar has a leap day in every fourth year, 2100 included.
        {4294967295u, "2106-02-06T06:28:15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_export::iso_date_time(c.time), c.text);
}

TEST(ExportLas, MnemonicsAreLatinWithoutBlanksDotsOrColons)
{
    const struct {
        const char* text;
        const char* mnemonic;
    } cases[] = {
        {"DEPT", "DEPT"},          {"wob", "WOB"},          {"Вес крюка", "VES_KRYUKA"},
        {"Газ: сумм.", "GAZ_SUMM"}, {"Ёмкость №2", "EMKOST_2"}, {"Щ", "SHCH"},
        {"  ", "CURVE"},           {"", "CURVE"},           {"C1 (%)", "C1"},
        {"Ї і", "YI_I"},           {"\xff\xfe", "CURVE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_export::las_mnemonic(c.text), c.mnemonic) << c.text;
}

TEST(ExportLas, DuplicateMnemonicsGetNumberedWithoutRegardToCase)
{
    std::vector<std::string> taken = {"DEPT"};
    const auto result = data_export::unique_mnemonics({"Метан", "метан", "DEPT", "dept", "Метан_2"}, taken);
    EXPECT_EQ(result, (std::vector<std::string>{"METAN", "METAN_2", "DEPT_2", "DEPT_3", "METAN_2_2"}));
    EXPECT_EQ(taken.size(), 6u);
}

TEST(ExportLas, StepIsTheIndexStepWhenRegularAndZeroOtherwise)
{
    const struct {
        IndexKind index;
        std::vector<std::pair<std::uint32_t, float>> records; // time, depth
        const char* step;
    } cases[] = {
        {IndexKind::depth, {{10, 100.0f}, {20, 100.1f}, {30, 100.2f}, {40, 100.3f}}, "0.1"},
        {IndexKind::depth, {{10, 100.0f}, {20, 100.1f}, {30, 100.5f}}, "0"},
        {IndexKind::depth, {{10, 3000.0f}, {20, 3000.1f}, {30, 3000.2f}, {40, 3000.3f}}, "0.1"},
        {IndexKind::depth, {{10, 3000.0f}, {20, 2999.75f}, {30, 2999.5f}}, "-0.25"},
        {IndexKind::time, {{10, 1.0f}, {15, 1.0f}, {20, 1.0f}}, "5"},
        {IndexKind::time, {{10, 1.0f}, {15, 1.0f}, {21, 1.0f}}, "0"},
        {IndexKind::time, {{10, 1.0f}}, "0"},
        {IndexKind::depth, {}, "0"},
    };
    for (const auto& c : cases) {
        FileStorage model;
        for (const auto& [time, depth] : c.records) {
            FileStorageItem record;
            record.time = time;
            record.depth_z = depth;
            model.add_record(record);
        }
        const LasFile las = read_las(export_text(model, options(data_export::Format::las, c.index)));
        ASSERT_NE(las.find('W', "STEP"), nullptr);
        EXPECT_EQ(las.find('W', "STEP")->value, c.step);
        if (c.records.empty()) {
            EXPECT_EQ(las.find('W', "STRT")->value, "-999.25");
            EXPECT_TRUE(las.data.empty());
        }
    }
}

TEST(ExportLas, StationTextsWithColonsStayOnTheirLineAndGoToOther)
{
    FileStorage model;
    model.text_values.set_text("Время начала=12:30\r\n~Куст=5\r\nСкважина=1203-бис");
    data_export::Options las_options = options(data_export::Format::las);
    las_options.well = "1203-бис";
    las_options.area = "Южное";
    const LasFile las = read_las(export_text(model, las_options));

    EXPECT_TRUE(las.bad_lines.empty()) << las.bad_lines.front();
    EXPECT_EQ(las.find('W', "WELL")->value, "1203-бис");
    EXPECT_EQ(las.find('W', "FLD")->value, "Южное");
    ASSERT_NE(las.find('W', "VREMYA_NACHALA"), nullptr);
    EXPECT_EQ(las.find('W', "VREMYA_NACHALA")->value, "12.30");
    EXPECT_EQ(las.find('W', "VREMYA_NACHALA")->description, "Время начала");
    EXPECT_NE(las.find('W', "SKVAZHINA"), nullptr);
    EXPECT_EQ(las.other, (std::vector<std::string>{"Время начала=12.30", " ~Куст=5", "Скважина=1203-бис"}));
}

TEST(ExportOptions, WellAndAreaComeFromTheStoreFoldersAndTheIndexFromTheKind)
{
    const auto csv = data_export::options_for("/home/u/gtidata/Северная/12/run3.realdep", data_export::Format::las);
    EXPECT_EQ(csv.well, "12");
    EXPECT_EQ(csv.area, "Северная");
    EXPECT_EQ(csv.index, IndexKind::depth);
    const auto bare = data_export::options_for("x.TIM", data_export::Format::csv);
    EXPECT_EQ(bare.well, "");
    EXPECT_EQ(bare.index, IndexKind::time);
}

TEST(ExportFile, ReplacesTheTargetWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::string target = dir.write("out.csv", "old contents");
    FileStorage model;
    model.add_record(FileStorageItem{});
    data_export::write_file(model, options(data_export::Format::csv), target);

    EXPECT_EQ(testsupport::read_file(target), export_text(model, options(data_export::Format::csv)));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.folder()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST(ExportFile, AnUnwritablePlaceFailsNamingTheFileAndWritesNothing)
{
    TempDir dir;
    dir.write("plain", "a file, not a folder");
    const std::string targets[] = {dir.file("missing/out.las"), dir.file("plain/out.las")};
    for (const std::string& target : targets) {
        FileStorage model;
        try {
            data_export::write_file(model, options(data_export::Format::las), target);
            ADD_FAILURE() << "no error for " << target;
        }
        catch (const lib::io::FileError& e) {
            EXPECT_EQ(e.path(), target);
            EXPECT_NE(e.error_code(), 0);
        }
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(ExportWitsml, StationUnitsGetEnergisticsSymbolsOnlyWhereOneMeansTheSame)
{
    const struct {
        const char* station;
        const char* symbol; // nullptr: kept as it is
    } cases[] = {
        {"м", "m"},          {"М", "m"},           {"m", "m"},           {"м/ч", "m/h"},     {"М/Ч", "m/h"},
        {"кгс/см²", "kgf/cm2"}, {"кгс/см^2", "kgf/cm2"}, {"г/см3", "g/cm3"}, {"л / с", "L/s"},  {"атм", "atm"},
        {"МПа", "MPa"},      {"кНм", "kN.m"},      {"кН*м", "kN.m"},     {"кН·м", "kN.m"},     {"°С", "degC"},     {"об/мин", "rpm"},
        {"%", "%"},          {"мин.", "min"},      {"с", "s"},
        // the station's own: a tonne-force, and minutes shortened to "м"
        {"тс", "Mgf"},       {"Т.С.", "Mgf"},      {"об/м", "rpm"},      {"ход/м", "1/min"}, {"ход / мин", "1/min"},
        // no symbol that surely means the same: a bare "град" may be an angle
        {"град", nullptr},   {"°", nullptr},       {"усл.ед", nullptr},  {"", nullptr},      {"C", nullptr},
    };
    for (const auto& c : cases) {
        const auto symbol = data_export::witsml_unit(c.station);
        if (c.symbol)
            EXPECT_EQ(symbol, std::optional<std::string_view>(c.symbol)) << c.station;
        else
            EXPECT_EQ(symbol, std::nullopt) << c.station;
    }
}

TEST(ExportWitsml, ABareDegreeIsATemperatureOrAnAngleAsTheParameterSays)
{
    using data_export::Quantity;
    const struct {
        const char* name;
        const char* short_text;
        const char* unit;
        Quantity quantity;
        const char* symbol; // nullptr: kept as it is
    } cases[] = {
        {"Темп вход", "TMI", "град", Quantity::temperature, "degC"},
        {"Температура на выходе", "", "°", Quantity::temperature, "degC"},
        {"Зенитный угол", "ЗУ", "град", Quantity::angle, "dega"},
        {"Азимут", "", "град.", Quantity::angle, "dega"},
        {"Inclination", "INCL", "deg", Quantity::angle, "dega"},
        {"Датчик 7", "D7", "град", Quantity::other, nullptr},
        {"Угол, темп", "", "град", Quantity::other, nullptr}, // speaks of both: no guess
        // the quantity never changes a unit that is not a bare degree
        {"Темп вход", "", "°С", Quantity::temperature, "degC"},
        {"Азимут", "", "м", Quantity::angle, "m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.unit);
        const Quantity quantity = data_export::quantity_of(c.name, c.short_text);
        EXPECT_EQ(quantity, c.quantity);
        const auto symbol = data_export::witsml_unit(c.unit, quantity);
        if (c.symbol)
            EXPECT_EQ(symbol, std::optional<std::string_view>(c.symbol));
        else
            EXPECT_EQ(symbol, std::nullopt);
    }
}

namespace {

// The annotations of the dictionary's units: the symbols servers and clients know.
std::set<std::string> dictionary_symbols()
{
    const std::string text =
        testsupport::read_file(std::string(WITSML_SCHEMAS) + "/witsml_v1.4.1.1_data/ancillary/witsmlUnitDict.xml");
    std::set<std::string> symbols;
    const std::string marker = "<UnitOfMeasure ";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const std::size_t end = text.find('>', at);
        const std::size_t annotation = text.find("annotation=\"", at);
        if (annotation == std::string::npos || annotation > end)
            continue;
        const std::size_t first = annotation + 12;
        symbols.insert(text.substr(first, text.find('"', first) - first));
    }
    return symbols;
}

} // namespace

TEST(ExportWitsml, EverySymbolTheWriterCanGiveIsInTheUnitDictionary)
{
    const std::set<std::string> known = dictionary_symbols();
    ASSERT_GT(known.size(), 1000u) << "the dictionary was not read";
    const std::vector<std::string_view> symbols = data_export::witsml_unit_symbols();
    for (const char* station_own : {"Mgf", "rpm", "1/min", "degC", "dega", "m"})
        EXPECT_NE(std::find(symbols.begin(), symbols.end(), station_own), symbols.end()) << station_own;
    for (const std::string_view symbol : symbols)
        EXPECT_EQ(known.count(std::string(symbol)), 1u) << symbol;
}

TEST(ExportWitsml, TimeZoneSettingsReadAsOffsetsFromUtc)
{
    const struct {
        const char* text;
        std::optional<int> minutes;
    } cases[] = {
        {"+05:00", 300}, {"-03:30", -210}, {"+5", 300},        {"+0530", 330},      {"-3:30", -210},
        {"Z", 0},        {"UTC", 0},       {"+14:00", 840},    {"-12:00", -720},    {"+14:01", std::nullopt},
        {"05:00", std::nullopt},           {"+05:60", std::nullopt}, {"+05:", std::nullopt}, {"", std::nullopt},
        {"Europe/Moscow", std::nullopt},   {"+5:0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_export::parse_utc_offset(c.text), c.minutes) << c.text;
    EXPECT_EQ(data_export::utc_offset_text(300), "+05:00");
    EXPECT_EQ(data_export::utc_offset_text(-210), "-03:30");
    EXPECT_EQ(data_export::utc_offset_text(0), "+00:00");
}

TEST(ExportWitsml, UidsDependOnTheNamesAloneAndTellWellsAndFilesApart)
{
    EXPECT_EQ(data_export::witsml_well_uid("Северная", "12"), data_export::witsml_well_uid("Северная", "12"));
    EXPECT_NE(data_export::witsml_well_uid("Северная", "12"), data_export::witsml_well_uid("Северная", "14"));
    // The names are kept apart: "Север"+"ная12" is another well.
    EXPECT_NE(data_export::witsml_well_uid("Северная", "12"), data_export::witsml_well_uid("Север", "ная12"));
    EXPECT_NE(data_export::witsml_log_uid("Северная", "12", "a.realtim"),
              data_export::witsml_log_uid("Северная", "12", "a.realdep"));
    const std::string uid = data_export::witsml_wellbore_uid("Южная", "7");
    EXPECT_TRUE(std::regex_match(uid, std::regex("dvx-wellbore-[0-9a-f]{16}"))) << uid;
    // Fixed for good: a server keeps the objects of earlier exports under these.
    EXPECT_EQ(data_export::witsml_well_uid("", ""), "dvx-well-af63bd4c8601b7df");
}

TEST(ExportTime, IsoDateTimesOfTheCommandLineReadBackExactly)
{
    EXPECT_EQ(data_export::parse_iso_date_time("2021-03-07T09:05:03"), lib::to_seconds(2021, 3, 7, 9, 5, 3));
    EXPECT_EQ(data_export::parse_iso_date_time("2021-03-07 09:05:03"), lib::to_seconds(2021, 3, 7, 9, 5, 3));
    EXPECT_EQ(data_export::parse_iso_date_time("1970-01-01T00:00:00"), 0u);
    for (const char* wrong : {"2021-02-30T00:00:00", "1969-12-31T23:59:59", "2021-3-7T9:05:03", "2021-03-07T24:00:00",
                              "2021-03-07", "2200-01-01T00:00:00", "2021-03-07T09:05:03+05:00"})
        EXPECT_EQ(data_export::parse_iso_date_time(wrong), std::nullopt) << wrong;
}

TEST(ExportWitsml, NamesAreCutEscapedAndNeverEmptyAndTheLogValidates)
{
    // A well name of 70 characters with XML's own characters and a line break; a parameter
    // without a name or unit; a mnemonic that LAS would make longer than 32 characters.
    FileStorage model;
    FileStorageParam long_name;
    long_name.name = "Очень длинное название параметра станции, которое не помещается в тридцать два";
    model.add_parameter(long_name);
    model.add_parameter(FileStorageParam{});
    FileStorageItem record;
    record.time = lib::to_seconds(2021, 3, 7, 9, 5, 3);
    record.values = {1.5f, NAN};
    model.add_record(record);
    data_export::Options options = data_export::options_for("/s/Южная & <Б>/" + std::string(60, 'x') + "\n1/a.realtim",
                                                             data_export::Format::witsml);
    options.utc_offset_minutes = 180;
    const std::string text = export_text(model, options);
    EXPECT_NE(text.find("<nameWell>" + std::string(60, 'x') + " 1</nameWell>"), std::string::npos) << text;
    EXPECT_NE(text.find("<mnemonic>OCHEN_DLINNOE_NAZVANIE_PARAMETRA</mnemonic>"), std::string::npos) << text;
    EXPECT_NE(text.find("<data>2021-03-07T09:05:03+03:00,0,0,0,1.5,-999.25</data>"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);

    TempDir dir;
    const std::string path = dir.write("log.xml", text);
    const std::string schema = std::string(WITSML_SCHEMAS) + "/witsml_v1.4.1.1_data/xsd_schemas/obj_log.xsd";
    EXPECT_EQ(std::system(("xmllint --noout --nonet --schema '" + schema + "' '" + path + "'").c_str()), 0) << text;
}
