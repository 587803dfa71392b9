// The rights and the group of user files: a save keeps those the owner chose, a folder shared
// by its group gets files for the group, and no umask takes the owner's write bit.

#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

class Rechte : public TTestordner {};

TEST_F(Rechte, SavesKeepTheRightsAndGroupTheOwnerChose) {
    const TWaechter waechter;
    Datei_Erstellen("Anna");
    ASSERT_EQ(::chmod("Anna.dat", 0640), 0);
    const gid_t fremde_gruppe = 4711;
    const bool gruppe_gesetzt = ::chown("Anna.dat", static_cast<uid_t>(-1), fremde_gruppe) == 0;
    Text_Speichern("Anna", Muster_Text(700));
    ASSERT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Dateirechte("Anna.dat"), 0640u);
    Kopf_Laden("Anna");
    Satz_Position = 0;
    Kopf_Speichern("Anna", 0);
    EXPECT_EQ(Dateirechte("Anna.dat"), 0640u);
    struct stat info {};
    ASSERT_EQ(::stat("Anna.dat", &info), 0);
    if (gruppe_gesetzt) {
        EXPECT_EQ(info.st_gid, fremde_gruppe);
    }

    // A folder shared by its group: new files are for the group too, in the folder's group.
    ASSERT_EQ(::chmod(".", 02770), 0);
    Datei_Erstellen("Bernd");
    struct stat ordner {};
    ASSERT_EQ(::stat(".", &ordner), 0);
    ASSERT_EQ(::stat("Bernd.dat", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(info.st_gid, ordner.st_gid);
    ASSERT_EQ(::chmod(".", 0700), 0);

    // A umask without the owner's write bit: the files stay writable for their owner.
    const mode_t umask_vorher = ::umask(0222);
    Datei_Erstellen("Carla");
    Text_Speichern("Carla", "Text");
    Datei_Kopieren("Carla.dat", "Carla.old");
    ::umask(umask_vorher);
    EXPECT_EQ(Fehler_Code, 0);
    EXPECT_EQ(Dateirechte("Carla.dat"), 0600u);
    EXPECT_EQ(Dateirechte("Carla.old"), 0600u);
    EXPECT_EQ(Text_Laden("Carla", ""), "Text");
}

} // namespace
