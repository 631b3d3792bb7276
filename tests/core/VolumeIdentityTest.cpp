#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCatalog.h"
#include "CVolumeKey.h"
#include "TreeFixture.h"

namespace {

CVolumeIdentity Identity(const char* label, const char* serial, const char* mountPoint) {
    CVolumeIdentity identity;
    identity.label = label;
    identity.serial = serial;
    identity.mountPoint = mountPoint;
    return identity;
}

CCatalogVolume Volume(const char* label, const char* serial, const char* mountPoint,
                      const char* root) {
    CCatalogVolume volume;
    volume.identity = Identity(label, serial, mountPoint);
    volume.root = root;
    volume.name = CCatalog::DefaultName(volume.root, volume.identity);
    volume.listed = CTime(1300000000);
    return volume;
}

// Adds the volume with one file, named as the walk found it.
bool Add(CCatalog& catalog, const CCatalogVolume& volume, const char* file,
         CCatalogChanges& changes, CCatalog::Naming naming = CCatalog::kDefaultName) {
    if (!catalog.Begin(volume, naming))
        return false;
    CListingEvents& events = catalog.Events();
    events.EnterDirectory();
    CListedEntry entry;
    entry.name = file;
    entry.hasSize = true;
    entry.size = 1;
    events.Entry(entry);
    events.LeaveDirectory(true);
    return catalog.Commit(changes);
}

// "name=root" for each volume, in the order of the names.
std::vector<std::string> Names(CCatalog& catalog) {
    std::vector<std::string> names;
    for (const CCatalogVolume& volume : catalog.Volumes())
        names.push_back(std::string((volume.name + "=" + volume.root).View()));
    return names;
}

class Collected : public CCatalogResults {
public:
    void Found(const CCatalogResult& result) override {
        found.push_back(std::string((result.volume->name + ":" + result.path).View()));
    }
    std::vector<std::string> found;
};

std::vector<std::string> Find(CCatalog& catalog, const char* pattern) {
    CCatalogQuery query;
    query.pattern = pattern;
    Collected results;
    EXPECT_TRUE(catalog.Find(query, results)) << catalog.Problem().GetString();
    return results.found;
}

class CatalogIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(catalog.Open(scratch.Path("catalog.db").c_str(), CCatalog::kWrite))
            << catalog.Problem().GetString();
    }
    TreeFixture scratch;
    CCatalog catalog;
    CCatalogChanges changes;
};

}  // namespace

// What a volume is decides whether it is the same, never its label or where it was mounted.
TEST(VolumeKeyTest, SameVolumeWhateverItsLabelOrPlace) {
    struct Case {
        CVolumeIdentity a;
        const char* rootA;
        CVolumeIdentity b;
        const char* rootB;
        bool same;
    } cases[] = {
        // a disc relabelled, mounted at its new label's place
        {Identity("OLD", "5f1c", "/media/OLD/"), "/media/OLD/",
         Identity("NEW", "5f1c", "/media/NEW/"), "/media/NEW/", true},
        {Identity("OLD", "5f1c", "/media/OLD/"), "/media/OLD/photos/",
         Identity("NEW", "5f1c", "/media/NEW/"), "/media/NEW/photos/", true},
        {Identity("BACKUP", "1A2B-3C4D", "D:\\"), "D:\\photos\\",
         Identity("BACKUP", "1A2B-3C4D", "E:\\"), "E:\\photos\\", true},
        // two folders of one name on one file system
        {Identity("", "5f1c", "/"), "/home/a/photos/", Identity("", "5f1c", "/"), "/home/b/photos/",
         false},
        {Identity("", "5f1c", "/"), "/home/a/photos/", Identity("", "5f1c", "/"), "/home/a/",
         false},
        // two discs of one label
        {Identity("BACKUP", "1111-1111", "D:\\"), "D:\\", Identity("BACKUP", "2222-2222", "D:\\"),
         "D:\\", false},
        // no serial: the root as listed
        {Identity("", "", "/tmp/"), "/tmp/a/photos/", Identity("", "", "/tmp/"), "/tmp/a/photos/",
         true},
        {Identity("", "", "/tmp/"), "/tmp/a/photos/", Identity("", "", "/tmp/"), "/tmp/b/photos/",
         false},
        {Identity("", "", ""), "/media/cdrom/", Identity("", "", "/media/cdrom/"), "/media/cdrom/",
         true},
        // a listing read back is never a disc once listed at the same place
        {Identity("", "", ""), "/media/cdrom/", Identity("DISC", "77aa", "/media/cdrom/"),
         "/media/cdrom/", false},
        // a root reached through a link, outside the mount point: the whole root
        {Identity("", "5f1c", "/mnt/disk/"), "/home/u/link/", Identity("", "5f1c", "/mnt/disk/"),
         "/home/u/link/", true},
        {Identity("", "5f1c", "/mnt/disk/"), "/home/u/link/", Identity("", "5f1c", "/mnt/disk/"),
         "/mnt/disk/", false},
    };
    for (const Case& c : cases) {
        const CVolumeKey a(c.a, c.rootA), b(c.b, c.rootB);
        EXPECT_EQ(a == b, c.same) << c.rootA << " " << c.rootB;
        EXPECT_EQ(b == a, c.same) << c.rootB << " " << c.rootA;
        EXPECT_NE(a != b, c.same) << c.rootA << " " << c.rootB;
    }
}

TEST(VolumeKeyTest, DefaultNames) {
    const struct {
        const char* label;
        const char* root;
        const char* name;
    } cases[] = {
        {"BACKUP", "/media/disc/", "BACKUP"},
        {"", "/home/ann/photos/", "photos"},
        {"", "C:\\Data\\Photos\\", "Photos"},
        {"", "D:\\", "D:"},
        {"", "/", "/"},
        {"", "photos", "photos"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(CCatalog::DefaultName(c.root, Identity(c.label, "", "")).View()),
                  c.name)
            << c.root;
}

// Two folders named photos are two volumes; a third gets the next free name.
TEST_F(CatalogIdentityTest, VolumesOfOneNameAreKeptApart) {
    const char* roots[] = {"/a/photos/", "/b/photos/", "/c/photos/"};
    const char* names[] = {"photos", "photos (2)", "photos (3)"};
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(Add(catalog, Volume("", "", "", roots[i]), "f.txt", changes))
            << catalog.Problem().GetString();
        EXPECT_FALSE(changes.replaced);
        EXPECT_EQ(std::string(changes.name.View()), names[i]);
        EXPECT_EQ(std::string(changes.taken.View()), i == 0 ? "" : "photos");
    }
    EXPECT_EQ(Names(catalog),
              (std::vector<std::string>{"photos=/a/photos/", "photos (2)=/b/photos/",
                                        "photos (3)=/c/photos/"}));
    // Each listed again is refreshed under its own name.
    ASSERT_TRUE(Add(catalog, Volume("", "", "", "/b/photos/"), "g.txt", changes));
    EXPECT_TRUE(changes.replaced);
    EXPECT_EQ(std::string(changes.name.View()), "photos (2)");
    EXPECT_EQ(changes.added, 1u);
    EXPECT_EQ(changes.removed, 1u);
    EXPECT_EQ(Find(catalog, "*.txt"),
              (std::vector<std::string>{"photos:f.txt", "photos (2):g.txt", "photos (3):f.txt"}));
}

// A disc relabelled is refreshed: it keeps the name it had, and records its new label.
TEST_F(CatalogIdentityTest, TheSameDiscRelabelledIsRefreshed) {
    ASSERT_TRUE(Add(catalog, Volume("HOLIDAY", "5f1c", "/media/HOLIDAY/", "/media/HOLIDAY/"),
                    "a.jpg", changes));
    ASSERT_TRUE(Add(catalog, Volume("SUMMER", "5f1c", "/media/SUMMER/", "/media/SUMMER/"), "a.jpg",
                    changes));
    EXPECT_TRUE(changes.replaced);
    EXPECT_EQ(changes.unchanged, 1u);
    EXPECT_EQ(std::string(changes.name.View()), "HOLIDAY");
    ASSERT_EQ(catalog.Volumes().size(), 1u);
    EXPECT_EQ(std::string(catalog.Volumes()[0].identity.label.View()), "SUMMER");
    // A name given with the refresh is taken.
    CCatalogVolume named = Volume("SUMMER", "5f1c", "/media/SUMMER/", "/media/SUMMER/");
    named.name = "Summer 2011";
    ASSERT_TRUE(Add(catalog, named, "a.jpg", changes, CCatalog::kGivenName));
    EXPECT_TRUE(changes.replaced);
    EXPECT_EQ(Names(catalog), std::vector<std::string>{"Summer 2011=/media/SUMMER/"});
}

// A name given that another volume has is refused, the catalogue left as it was; told to
// replace, the other volume goes with its entries.
TEST_F(CatalogIdentityTest, ANameTakenIsReplacedOnlyWhenAsked) {
    ASSERT_TRUE(Add(catalog, Volume("BACKUP", "1111-1111", "D:\\", "D:\\"), "one.txt", changes));
    CCatalogVolume other = Volume("BACKUP", "2222-2222", "D:\\", "D:\\");
    other.name = "BACKUP";
    const CCatalogVolume* rival = catalog.FindRival(other);
    ASSERT_TRUE(rival);
    EXPECT_EQ(std::string(rival->identity.serial.View()), "1111-1111");
    EXPECT_FALSE(Add(catalog, other, "two.txt", changes, CCatalog::kGivenName));
    const std::string problem(catalog.Problem().View());
    EXPECT_NE(problem.find("BACKUP is the name of another volume (root D:\\, serial 1111-1111)"),
              std::string::npos)
        << problem;
    EXPECT_EQ(Find(catalog, "*.txt"), std::vector<std::string>{"BACKUP:one.txt"});

    ASSERT_TRUE(Add(catalog, other, "two.txt", changes, CCatalog::kReplaceName))
        << catalog.Problem().GetString();
    EXPECT_FALSE(changes.replaced);
    EXPECT_EQ(std::string(changes.displaced.View()), "root D:\\, serial 1111-1111");
    ASSERT_EQ(catalog.Volumes().size(), 1u);
    EXPECT_EQ(std::string(catalog.Volumes()[0].identity.serial.View()), "2222-2222");
    EXPECT_EQ(Find(catalog, "*.txt"), std::vector<std::string>{"BACKUP:two.txt"});
    EXPECT_EQ(Find(catalog, "one"), std::vector<std::string>{});
}

TEST_F(CatalogIdentityTest, Rename) {
    ASSERT_TRUE(Add(catalog, Volume("", "", "", "/a/photos/"), "f.txt", changes));
    ASSERT_TRUE(Add(catalog, Volume("", "", "", "/b/music/"), "g.txt", changes));
    EXPECT_TRUE(catalog.Rename("photos", "Photos 2011")) << catalog.Problem().GetString();
    EXPECT_TRUE(catalog.Rename("Photos 2011", "Photos 2011"));
    EXPECT_FALSE(catalog.Rename("Photos 2011", "music"));
    EXPECT_NE(std::string(catalog.Problem().View())
                  .find("music is the name of another volume (root /b/music/)"),
              std::string::npos);
    EXPECT_FALSE(catalog.Rename("photos", "pictures"));
    EXPECT_NE(std::string(catalog.Problem().View()).find("no volume named photos"),
              std::string::npos);
    EXPECT_EQ(Names(catalog),
              (std::vector<std::string>{"Photos 2011=/a/photos/", "music=/b/music/"}));
    // Renamed, it is still the same volume: listed again, refreshed under its new name.
    ASSERT_TRUE(Add(catalog, Volume("", "", "", "/a/photos/"), "f.txt", changes));
    EXPECT_TRUE(changes.replaced);
    EXPECT_EQ(std::string(changes.name.View()), "Photos 2011");
}
