// zevo-host history's listing against a history the real store wrote:
// the JSON lines and CSV of each row, the filters at both edges, following
// rows saved after the start, and rows that are not records.
#include <gtest/gtest.h>

#include <json/json.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standin/commands/history_listing.h"
#include "standin/history/history_store.h"
#include "standin/history/record_text.h"
#include "standin/time/local_time.h"
#include "tests/support/history_rows.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/time_zone.h"

namespace {

using standin::HistoryFormat;
using standin::HistoryListingOptions;
using standin::HistoryStore;
using Bytes = std::vector<std::uint8_t>;

// Data id `dataId`, binary input k = (k + fill) % 2, analog inputs fill,
// fill + 0.5, -fill, 1e6, the round at 2026-12-21 09:00:SS.
Bytes recordOf(std::uint32_t dataId, std::uint8_t fill, std::uint8_t second) {
    // The layout is 4 bytes of data id, 19 binary inputs, 4 analog inputs of 4 bytes and 7 bytes
    // of time: 4 + 19 + 16 + 7 = 46. The offsets 4, 23 and 39 below follow from it, so a change to
    // one part moves those after it.
    Bytes record(46, 0);
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 300 is 0x012C and is stored as 2C 01 00 00.
        record[i] = static_cast<std::uint8_t>(dataId >> (8 * i));
    }
    for (std::size_t k = 0; k < 19; ++k) {
        record[4 + k] = static_cast<std::uint8_t>((k + fill) % 2);
    }
    // Halves and small whole numbers are exact in a float, so the CSV test can compare the printed
    // text, such as 1.5 or 4.5, without rounding trouble.
    const float analog[] = {float(fill), fill + 0.5f, -float(fill), 1e6f};
    for (std::size_t j = 0; j < 4; ++j) {
        std::uint32_t bits;
        // The float's bits are copied into an integer and then shifted out, so the bytes come out
        // lowest first whatever the byte order of the machine running the test.
        std::memcpy(&bits, &analog[j], sizeof bits);
        for (int i = 0; i < 4; ++i) {
            record[23 + 4 * j + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
    }
    // The year takes two bytes, lowest first: 0x07EA is 2026. The time has no offset, unlike the
    // text that savedAt gives.
    const std::uint8_t time[] = {0xEA, 0x07, 12, 21, 9, 0, second};
    std::memcpy(record.data() + 39, time, sizeof time);
    return record;
}

// As the host saves it, an hour east of UTC.
std::string savedAt(int second) {
    // Seconds must stay within 0 to 59: nothing carries into the minutes, so 60 would give the
    // text 09:00:60.
    return "2026-12-21T09:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + "+01:00";
}

// Text that is not JSON makes the stream operator throw, which fails the calling test. Values
// compared after parsing no longer show the order of their members.
Json::Value parsed(const std::string& line) {
    Json::Value value;
    std::istringstream in(line);
    in >> value;
    return value;
}

// Empty text gives no lines, and a newline at the very end adds no empty one, so the size of the
// result is the number of rows printed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class HistoryListingTest : public testing::Test {
protected:
    // Rows 1..6: data ids 300, 301, 300, 301, 300, 301, saved at seconds
    // 0, 5, 10, 15, 20, 25.
    void saveSixRows() {
        for (int i = 0; i < 6; ++i) {
            const std::uint32_t dataId = 300 + i % 2;
            // The second goes into both the saved time and the record, so the two agree: row 4 has
            // i = 3, data id 301, fill 3 and second 15.
            store.append(dataId, savedAt(5 * i), recordOf(dataId, static_cast<std::uint8_t>(i), 5 * i));
        }
    }

    // The listing's lines and exit status, without following.
    std::pair<std::vector<std::string>, int> list(HistoryListingOptions options) {
        // The caller's path is overwritten, so tests that list another file, or need their own
        // pause, call listHistory directly. Returning true from the pause ends a listing that
        // follows.
        options.historyPath = path;
        std::ostringstream out;
        const int status = standin::listHistory(options, out, [](std::chrono::milliseconds) { return true; });
        return {linesOf(out.str()), status};
    }

    // The order of these three members matters: the path is made from the directory and the store
    // from the path, and destruction runs the other way, so the store goes before the directory
    // does. The store stays open while the listing reads the same path.
    testing_support::ScratchDirectory scratch;
    const std::string path = scratch.file("history.db");
    HistoryStore store{path};
};

TEST_F(HistoryListingTest, JsonLinesAreTheRecordsLinesWithSeqAndSavedAt) {
    saveSixRows();
    const auto [lines, status] = list({});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(lines[i]);
        const std::uint32_t dataId = 300 + i % 2;
        // The whole object is compared, so a member that is missing or added in the listing fails
        // the test as well as a wrong value.
        Json::Value expected = parsed(standin::recordJsonLine(dataId, 5156, recordOf(dataId, i, 5 * i)));
        expected["seq"] = i + 1;
        expected["savedAt"] = savedAt(5 * i);
        EXPECT_EQ(parsed(lines[i]), expected);
        // The comparison of parsed values cannot see member order, so the start of the raw text is
        // checked too: seq first, then savedAt.
        EXPECT_EQ(lines[i].rfind("{\"seq\":" + std::to_string(i + 1) + ",\"savedAt\":\"", 0), 0u);
    }
}

TEST_F(HistoryListingTest, CsvHasAColumnPerPointAndARowPerRecord) {
    saveSixRows();
    HistoryListingOptions options;
    options.format = HistoryFormat::csv;
    const auto [lines, status] = list(options);
    EXPECT_EQ(status, 0);
    // The header and six rows, so lines[i] holds the row with seq i.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0],
              "seq,savedAt,dataId,time,"
              "bi3000253,bi3000254,bi3000255,bi3000256,bi3000257,bi3000258,bi3000259,bi3000260,bi3000261,"
              "bi3000262,bi3000263,bi3000264,bi3000265,bi3000266,bi3000267,bi3000268,bi3000269,bi3000270,"
              "bi3000271,ai3000244,ai3000245,ai3000246,ai3000247");
    // Row 2 has fill 1: input k is (k + 1) % 2, which starts and ends with 1, and the analog
    // inputs are 1, 1.5, -1 and 1e6.
    EXPECT_EQ(lines[2],
              "2,2026-12-21T09:00:05+01:00,301,2026-12-21T09:00:05,"
              "1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,1,1.5,-1,1e+06");
    EXPECT_EQ(lines[5],
              "5,2026-12-21T09:00:20+01:00,300,2026-12-21T09:00:20,"
              "0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,4,4.5,-4,1e+06");
}

TEST_F(HistoryListingTest, FiltersKeepBothEdgesOfTheRange) {
    saveSixRows();
    struct Case {
        std::vector<std::uint32_t> dataIds;
        std::optional<std::string> since, until;
        std::vector<int> seqs;
    };
    // Both ends belong to the range: from second 10 to the end gives seq 3 to 6, and up to second
    // 10 gives 1 to 3. An empty list of data ids lets each device through, and a range whose start
    // is after its end gives no rows and is no error.
    const std::vector<Case> cases = {
        {{}, savedAt(10), std::nullopt, {3, 4, 5, 6}},
        {{}, std::nullopt, savedAt(10), {1, 2, 3}},
        {{}, savedAt(5), savedAt(20), {2, 3, 4, 5}},
        {{}, savedAt(6), savedAt(19), {3, 4}},
        {{}, savedAt(20), savedAt(5), {}},
        {{}, savedAt(26), std::nullopt, {}},
        // The same instants in other forms.
        {{}, "2026-12-21T08:00:10Z", "2026-12-21 03:00:15-05:00", {3, 4}},
        {{301}, std::nullopt, std::nullopt, {2, 4, 6}},
        {{300, 301}, savedAt(10), savedAt(15), {3, 4}},
        {{300}, savedAt(5), savedAt(15), {3}},
        {{999}, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since.value_or("-") + " .. " + c.until.value_or("-") + ", " +
                     testing::PrintToString(c.dataIds));
        HistoryListingOptions options;
        options.filter.dataIds = c.dataIds;
        if (c.since) {
            // The filter takes an instant, not text, which is why 08:00:10Z finds the row saved at
            // 09:00:10+01:00.
            options.filter.since = standin::instantOf(*c.since);
        }
        if (c.until) {
            options.filter.until = standin::instantOf(*c.until);
        }
        std::vector<int> seqs;
        for (const std::string& line : list(options).first) {
            seqs.push_back(parsed(line)["seq"].asInt());
        }
        EXPECT_EQ(seqs, c.seqs);
    }
}

// Berlin goes back from 03:00 summer time to 02:00 on 2026-10-25. An
// earlier version saved local times without offset up to 02:20 of the
// first pass; this one goes on with offsets, through the hour that repeats
// (seq 3 to 6), and a second device saves once in it (seq 7).
TEST_F(HistoryListingTest, HourThatRepeatsStaysInOrderAndIsFoundByInstant) {
    // The zone has to hold during the listing and while the cases below are turned into instants,
    // since texts without offset are read as local time.
    const testing_support::InZone berlin("Europe/Berlin");
    const std::vector<std::string> saved = {
        "2026-10-25T01:50:00",       "2026-10-25T02:20:00",       "2026-10-25T02:40:00+02:00",
        "2026-10-25T02:10:00+01:00", "2026-10-25T02:40:00+01:00", "2026-10-25T03:10:00+01:00",
    };
    for (const std::string& text : saved) {
        store.append(300, text, recordOf(300, 0, 0));
    }
    // This is 01:15Z, between seq 4 (01:10Z) and seq 5 (01:40Z), yet it is saved last. The listing
    // goes by seq, so it comes out after seq 6.
    store.append(301, "2026-10-25T02:15:00+01:00", recordOf(301, 0, 0));

    const auto [lines, status] = list({});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 7u);
    // The rows of the earlier version are the first pass, summer time.
    EXPECT_EQ(parsed(lines[0])["savedAt"].asString(), "2026-10-25T01:50:00+02:00");
    EXPECT_EQ(parsed(lines[1])["savedAt"].asString(), "2026-10-25T02:20:00+02:00");
    standin::UnixSeconds previous = 0;
    // Seq 7 is left out because its instant is earlier than that of seq 6 (02:10Z), and the check
    // for rising instants would fail on it.
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string savedAt = parsed(lines[i])["savedAt"].asString();
        // The first two rows were stored without offset and are printed with one, so their text
        // differs from what was saved.
        if (i >= 2) {
            EXPECT_EQ(savedAt, saved[i]) << "as stored";
        }
        const std::optional<standin::UnixSeconds> instant = standin::instantOf(savedAt);
        ASSERT_TRUE(instant) << savedAt;
        EXPECT_GT(*instant, previous) << savedAt << " is later than the row before";
        previous = *instant;
    }

    struct Case {
        std::optional<std::string> since, until;
        std::vector<int> allSeqs, seqsOf300;
    };
    // In UTC, seq 1 to 7 are at 23:50 the day before, 00:20, 00:40, 01:10, 01:40, 02:10 and 01:15.
    // A start of 02:30+01:00 is 01:30Z, which leaves only 5 and 6, while 02:30+02:00 is 00:30Z and
    // lets 3 to 7 through.
    const std::vector<Case> cases = {
        // In text order 02:40+02:00 (seq 3) comes after 02:30+01:00.
        {"2026-10-25T02:30:00+01:00", std::nullopt, {5, 6}, {5, 6}},
        {"2026-10-25T02:30:00+02:00", std::nullopt, {3, 4, 5, 6, 7}, {3, 4, 5, 6}},
        // Without offset, the first pass.
        {"2026-10-25 02:30", std::nullopt, {3, 4, 5, 6, 7}, {3, 4, 5, 6}},
        {std::nullopt, "2026-10-25T02:20:00", {1, 2}, {1, 2}},
        {"2026-10-25T01:05Z", "2026-10-25T01:15Z", {4, 7}, {4}},
        {"2026-10-25T00:00:00Z", std::nullopt, {2, 3, 4, 5, 6, 7}, {2, 3, 4, 5, 6}},
        {"2026-10-25T02:10:01+01:00", "2026-10-25T02:14:59+01:00", {}, {}},
        {"2026-10-25T03:10:01+01:00", std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since.value_or("-") + " .. " + c.until.value_or("-"));
        // Each range is tried with and without a data id, as the two must agree on the edges. Seq
        // 7 is the only row of 301, so it alone separates the two expected lists.
        for (const bool only300 : {false, true}) {
            HistoryListingOptions options;
            if (only300) {
                options.filter.dataIds = {300};
            }
            if (c.since) {
                options.filter.since = standin::instantOf(*c.since);
            }
            if (c.until) {
                options.filter.until = standin::instantOf(*c.until);
            }
            std::vector<int> seqs;
            for (const std::string& line : list(options).first) {
                seqs.push_back(parsed(line)["seq"].asInt());
            }
            EXPECT_EQ(seqs, only300 ? c.seqsOf300 : c.allSeqs) << (only300 ? "data id 300" : "every device");
        }
    }

    // In another zone the rows with offsets are the same instants; those
    // without are that zone's local time.
    const testing_support::InZone utc("UTC");
    const std::vector<std::string> inUtc = list({}).first;
    ASSERT_EQ(inUtc.size(), 7u);
    EXPECT_EQ(parsed(inUtc[0])["savedAt"].asString(), "2026-10-25T01:50:00+00:00");
    // A stored offset is kept as it is, not converted to the zone of the listing.
    EXPECT_EQ(parsed(inUtc[3])["savedAt"].asString(), "2026-10-25T02:10:00+01:00");
}

TEST_F(HistoryListingTest, RowThatIsNoRecordIsReportedInItsPlaceAndTheListingGoesOn) {
    store.append(300, savedAt(0), recordOf(300, 0, 0));
    // The data id in the output can only come from the one given here, as these three bytes hold
    // no complete id.
    store.append(300, savedAt(5), Bytes{0xAB, 0x01, 0x02});
    store.append(300, savedAt(10), recordOf(300, 2, 10));

    const auto [lines, status] = list({});
    // One bad row makes the status 1 even though the rows after it are listed normally.
    EXPECT_EQ(status, 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "{\"seq\":2,\"savedAt\":\"2026-12-21T09:00:05+01:00\",\"dataId\":300,"
              "\"error\":\"3 bytes, not a 46-byte record\",\"hex\":\"ab0102\"}");
    EXPECT_EQ(parsed(lines[2])["seq"].asInt(), 3);
    EXPECT_EQ(parsed(lines[2])["time"].asString(), "2026-12-21T09:00:10");

    HistoryListingOptions csv;
    csv.format = HistoryFormat::csv;
    const auto [csvLines, csvStatus] = list(csv);
    EXPECT_EQ(csvStatus, 1);
    ASSERT_EQ(csvLines.size(), 4u);
    // The error stands in the time column, quoted because it contains a comma, and the points are
    // left empty so that the row keeps the header's columns.
    EXPECT_EQ(
        csvLines[2],
        "2,2026-12-21T09:00:05+01:00,300,\"error: 3 bytes, not a 46-byte record\",,,,,,,,,,,,,,,,,,,,,,,");
    EXPECT_EQ(csvLines[3].rfind("3,2026-12-21T09:00:10+01:00,300,2026-12-21T09:00:10,", 0), 0u);
}

TEST_F(HistoryListingTest, FollowPrintsRowsSavedAfterItStarted) {
    saveSixRows();
    HistoryListingOptions options;
    options.historyPath = path;
    options.follow = true;
    options.filter.dataIds = {300};
    std::ostringstream out;
    int pauses = 0;
    // Each pause of the listing stands for time passing: the host saves a
    // row of another device, then one of 300, and the listing is stopped
    // once that row is out (or after far too many pauses).
    const int status = standin::listHistory(options, out, [&](std::chrono::milliseconds) {
        ++pauses;
        if (pauses == 1) {
            // The rows with seq 1, 3 and 5 have to be out before the first pause. EXPECT is used
            // because ASSERT returns without a value, which a lambda returning bool does not
            // allow.
            EXPECT_EQ(linesOf(out.str()).size(), 3u) << "the rows there at the start";
            store.append(301, savedAt(30), recordOf(301, 6, 30));
        } else if (pauses == 2) {
            store.append(300, savedAt(35), recordOf(300, 7, 35));
        }
        // At pause 2 the new row of 300 is saved but not yet printed, so there are still three
        // lines. At pause 3 there are four and the listing stops. The limit of 50 keeps a listing
        // that misses the row from running forever.
        return linesOf(out.str()).size() == 4 || pauses > 50;
    });
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 4u);
    // Seq 7 was the row of 301. Had the filter let it through, it would be the fourth line and the
    // listing would have stopped at pause 2.
    EXPECT_EQ(parsed(lines[3])["seq"].asInt(), 8);
    EXPECT_EQ(parsed(lines[3])["savedAt"].asString(), savedAt(35));
    EXPECT_EQ(pauses, 3);
}

TEST_F(HistoryListingTest, ListingWithoutFollowEndsAtTheRowsOfItsStart) {
    saveSixRows();
    HistoryListingOptions options;
    options.historyPath = path;
    std::ostringstream out;
    // No pause is ever asked for: the listing ends by itself.
    EXPECT_EQ(standin::listHistory(options, out,
                                   [](std::chrono::milliseconds) -> bool {
                                       // Returning true after the failure lets a listing that
                                       // waits by mistake end instead of hanging the test.
                                       ADD_FAILURE() << "waited without --follow";
                                       return true;
                                   }),
              0);
    EXPECT_EQ(linesOf(out.str()).size(), 6u);
}

TEST_F(HistoryListingTest, FileThatIsNoHistoryCannotBeListed) {
    HistoryListingOptions options;
    options.historyPath = scratch.write("notes.txt", "not a database, just some text of some length......\n");
    std::ostringstream out;
    EXPECT_THROW(standin::listHistory(options, out, [](std::chrono::milliseconds) { return true; }),
                 standin::HistoryError);
    // A missing file is an error too, not an empty history, although opening a HistoryStore on a
    // new path creates one.
    options.historyPath = scratch.file("missing.db");
    EXPECT_THROW(standin::listHistory(options, out, [](std::chrono::milliseconds) { return true; }),
                 standin::HistoryError);
}

// Damage that only a read finds, past the rows printed before it: the
// error still names the file.
TEST_F(HistoryListingTest, DamageFoundWhileListingNamesTheFile) {
    const std::string damaged = scratch.file("damaged.db");
    {
        HistoryStore history(damaged);
        // The records alone take 3000 * 46 = 138000 bytes, which reaches past the damaged stretch
        // from 122880 to 126976, so there are rows both before and after it.
        for (int i = 0; i < 3000; ++i) {
            history.append(300, savedAt(i % 60), recordOf(300, 0, 0));
        }
    }
    // The table alone, its pages one after the other from the start.
    testing_support::changeRows(damaged, "DROP INDEX history_by_device_time; VACUUM;");
    {
        // A page in the middle of the table's, its header and cells gone.
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(30 * 4096);
        const std::string garbage(4096, '\xff');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    HistoryListingOptions options;
    options.historyPath = damaged;
    std::ostringstream out;
    try {
        standin::listHistory(options, out, [](std::chrono::milliseconds) { return true; });
        // Without this, a listing that never throws would pass the test unnoticed.
        ADD_FAILURE() << "a damaged history listed whole";
    } catch (const standin::HistoryError& error) {
        EXPECT_EQ(std::string(error.what()).rfind(damaged + ": ", 0), 0u) << error.what();
    }
    // Rows read before the damaged page must already be in the output when the error is thrown, so
    // the listing may not hold them back until the end.
    EXPECT_FALSE(out.str().empty()) << "the damage was found before any row, not while listing";
}

}  // namespace
