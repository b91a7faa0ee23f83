// The text rules of the tie-up between interfaces and device instances.
#include "bridge/device_instances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/text_case.h"
#include "records/fixed_text.h"

namespace {

using records::BridgeDeviceRecord;

// Checks the text steps that tie an interface path to its device instance. InstanceTail turns an
// instance id into the form an interface path embeds, ContainsText looks for one text in another,
// and TieRecordsToInstances copies the ids and nodes of a matching entry into the record. The
// tie-up tests build paths and entries by hand, so no simulated devices are needed.
TEST(ContainsText, IgnoresLetterCaseAndNeedsTheWholePart) {
    struct Case {
        const char* text;
        const char* part;
        int expected;
    };
    // An empty part counts as found in a text, while a null on either side gives 0. The first rule
    // matters for the tie-up, where an entry with an empty tail would match each path.
    const Case cases[] = {
        {"\\\\?\\usbstor#disk&ven_qz", "usbstor", 1},
        {"\\\\?\\SCSI#DISK&VEN_QZ", "scsi", 1},
        {"\\\\?\\ScSi#disk", "SCSI", 1},
        {"\\\\?\\ide#diskqz_system", "scsi", 0},
        {"usbsto", "usbstor", 0},  // shorter than the part
        {"", "scsi", 0},
        {"any", "", 1},
        {nullptr, "scsi", 0},
        {"scsi", nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bridge::ContainsText(c.text, c.part), c.expected)
            << (c.text ? c.text : "(null)") << " / " << (c.part ? c.part : "(null)");
    }
}

TEST(InstanceTail, IsTheIdAsAnInterfacePathEmbedsIt) {
    struct Case {
        const char* instanceId;
        std::optional<std::string> tail;
    };
    // The "USBSTOR\" or "SCSI\" prefix is dropped, the rest is put in lower case and the
    // separators become "#". Another prefix, or nothing left behind it, gives no tail.
    const Case cases[] = {
        {"USBSTOR\\DISK&VEN_A&PROD_B&REV_1.00\\0123456789&0",
         "disk&ven_a&prod_b&rev_1.00#0123456789&0"},
        {"SCSI\\Disk&Ven_QZ&Prod_UAS\\7&1a2b3c4d&0&000000",
         "disk&ven_qz&prod_uas#7&1a2b3c4d&0&000000"},
        // Every "/" becomes "#", as in the path; only the first "\" does.
        {"USBSTOR\\CDROM&VEN_A/B\\SER/1&0\\X", "cdrom&ven_a#b#ser#1&0\\x"},
        // The class prefix is compared with letter case, as the system writes it.
        {"usbstor\\disk&ven_a\\1&0", std::nullopt},
        {"IDE\\DISKQZ_SYSTEM\\5&1f2e&0&0.0.0", std::nullopt},
        {"USB\\VID_1F3C&PID_6A21\\0123", std::nullopt},
        {"USBSTOR\\", std::nullopt},
        {"USBSTOR", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bridge::InstanceTail(c.instanceId), c.tail) << c.instanceId;
    }
}

bridge::DeviceInstanceEntry Entry(const std::string& parentId, const std::string& tail,
                                  std::uint32_t node, std::uint32_t parentNode) {
    bridge::DeviceInstanceEntry entry;
    // The copy must succeed, or the test would go on with an entry that lacks the text it is
    // about.
    EXPECT_TRUE(records::CopyTextIfFits(entry.parentDeviceId, parentId));
    EXPECT_TRUE(records::CopyTextIfFits(entry.instanceTail, tail));
    entry.deviceInstance = node;
    entry.parentDeviceInstance = parentNode;
    return entry;
}

std::vector<BridgeDeviceRecord> RecordsWithPaths(const std::vector<std::string>& paths) {
    // Only the path is filled in; the rest keeps its defaults, so a record that matched nothing
    // shows an empty id and node 0.
    std::vector<BridgeDeviceRecord> table(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_TRUE(records::CopyTextIfFits(table[i].interfaceDetail.devicePath, paths[i]));
    }
    return table;
}

TEST(TieRecordsToInstances, MatchesAPathInCapitalsAndLeavesOthersEmpty) {
    auto table = RecordsWithPaths({
        "\\\\?\\SCSI#DISK&VEN_QZ&PROD_UAS&REV_0100#7&1A2B3C4D&0&000000#"
        "{53F56307-B6BF-11D0-94F2-00A0C91EFB8B}",
        "\\\\?\\usbstor#disk&ven_qz&prod_other&rev_0100#99&0#{53f56307-b6bf-11d0-94f2-"
        "00a0c91efb8b}",
    });
    const std::vector entries = {
        Entry("usb\\vid_1f3c&pid_6a21\\uas01", "disk&ven_qz&prod_uas&rev_0100#7&1a2b3c4d&0&000000",
              11, 10),
    };
    bridge::TieRecordsToInstances(table, entries);

    EXPECT_STREQ(table[0].usbDeviceId, "usb\\vid_1f3c&pid_6a21\\uas01");
    EXPECT_EQ(table[0].deviceInstance, 11u);
    EXPECT_EQ(table[0].parentDeviceInstance, 10u);
    EXPECT_STREQ(table[1].usbDeviceId, "");
    EXPECT_EQ(table[1].deviceInstance, 0u);
}

TEST(TieRecordsToInstances, TheLaterOfTwoMatchingEntriesWins) {
    auto table = RecordsWithPaths(
        {"\\\\?\\usbstor#disk&ven_a&prod_b&rev_1.00#0123456789&0#{53f56307-b6bf-11d0-94f2-"
         "00a0c91efb8b}"});
    // The second tail is shorter and starts in the middle of the path, yet it wins: the order of
    // the entries decides, not the length or place of the match. The third differs in its serial
    // part and, though last, does not match.
    const std::vector entries = {
        Entry("usb\\vid_0001&pid_0001\\first", "disk&ven_a&prod_b&rev_1.00#0123456789&0", 21, 20),
        Entry("usb\\vid_0002&pid_0002\\second", "prod_b&rev_1.00#0123456789&0", 31, 30),
        Entry("usb\\vid_0003&pid_0003\\other", "disk&ven_a&prod_b&rev_1.00#999&0", 41, 40),
    };
    bridge::TieRecordsToInstances(table, entries);

    EXPECT_STREQ(table[0].usbDeviceId, "usb\\vid_0002&pid_0002\\second");
    EXPECT_EQ(table[0].deviceInstance, 31u);
    EXPECT_EQ(table[0].parentDeviceInstance, 30u);
}

TEST(TieRecordsToInstances, EntriesThatCannotGiveAWholeKeyTieNothing) {
    auto table = RecordsWithPaths({"\\\\?\\usbstor#disk&ven_a#1&0#{guid}"});
    // 22 characters plus 110 make 132, too long for a record's id field, while the entry itself
    // still holds the text whole.
    const std::string longParent = "usb\\vid_1f3c&pid_6a21\\" + std::string(110, 'x');
    ASSERT_GE(longParent.size(), records::kUsbDeviceIdChars);
    // The good entry comes first on purpose. Later matches win, so either of the other two would
    // replace it if it were not passed over.
    const std::vector entries = {
        Entry("usb\\vid_1f3c&pid_6a21\\kept", "disk&ven_a#1&0", 5, 4),
        Entry(longParent, "disk&ven_a#1&0", 7, 6),              // would be cut
        Entry("usb\\vid_0000&pid_0000\\everything", "", 9, 8),  // occurs in every path
    };
    bridge::TieRecordsToInstances(table, entries);

    EXPECT_STREQ(table[0].usbDeviceId, "usb\\vid_1f3c&pid_6a21\\kept");
    EXPECT_EQ(table[0].deviceInstance, 5u);
    EXPECT_EQ(table[0].parentDeviceInstance, 4u);
}

}  // namespace
