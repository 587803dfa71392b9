// The rights and the group of user files: the folder's rule, which a replaced file may only
// narrow, a folder shared by its group gets files for the group, and no umask takes the owner's
// write bit.

#include "DateiStrg_Unit.h"
#include "Speicher_Hilfen.h"
#include "Testordner.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

class Rechte : public TTestordner {};

// A save, a header write and a backup get the folder's rule (0600, or 0660 in the folder's group
// where its group may write), narrowed by the rights of the file replaced, never widened by them
// and never in that file's group: a copy planted with 0666 in another group makes no later save
// readable by others.
TEST_F(Rechte, SavesGetTheFolderRuleWhichTheReplacedFileMayOnlyNarrow) {
    const TWaechter waechter;
    struct stat ordner {};
    const struct {
        mode_t Ordner;
        mode_t Datei;
        mode_t Erwartet;
    } faelle[] = {
        {0700, 0640, 0600},  {0700, 0666, 0600},  {0700, 0400, 0600},
        {02770, 0640, 0640}, {02770, 0666, 0660}, {02770, 0600, 0600},
    };
    const gid_t fremde_gruppe = 4711;
    for (const auto& fall : faelle) {
        SCOPED_TRACE("folder " + std::to_string(fall.Ordner) + ", file " +
                     std::to_string(fall.Datei));
        ASSERT_EQ(::chmod(".", fall.Ordner), 0);
        ASSERT_EQ(::stat(".", &ordner), 0);
        const gid_t gruppe = fall.Ordner & S_IWGRP ? ordner.st_gid : ::getegid();
        Datei_Erstellen("Anna");
        Text_Speichern("Anna", "Text");
        Datei_Kopieren("Anna.dat", "Anna.old");
        for (const char* datei : {"Anna.dat", "Anna.old"}) {
            ASSERT_EQ(::chmod(datei, fall.Datei), 0);
            (void)::chown(datei, static_cast<uid_t>(-1), fremde_gruppe);
        }
        Text_Speichern("Anna", Muster_Text(700));
        ASSERT_EQ(Fehler_Code, 0);
        EXPECT_EQ(Dateirechte("Anna.dat"), fall.Erwartet);
        struct stat info {};
        ASSERT_EQ(::stat("Anna.dat", &info), 0);
        EXPECT_EQ(info.st_gid, gruppe);
        ASSERT_EQ(::chmod("Anna.dat", fall.Datei), 0);
        Kopf_Laden("Anna");
        Satz_Position = 0;
        Kopf_Speichern("Anna", 0);
        ASSERT_EQ(Fehler_Code, 0);
        EXPECT_EQ(Dateirechte("Anna.dat"), fall.Erwartet);
        ASSERT_EQ(::chmod("Anna.dat", fall.Datei), 0);
        Datei_Kopieren("Anna.dat", "Anna.old");
        ASSERT_EQ(Fehler_Code, 0);
        EXPECT_EQ(Dateirechte("Anna.old"), fall.Erwartet);
        ASSERT_EQ(::stat("Anna.old", &info), 0);
        EXPECT_EQ(info.st_gid, gruppe);
        ASSERT_EQ(::chmod(".", 0700), 0);
        ASSERT_EQ(::unlink("Anna.dat"), 0);
        ASSERT_EQ(::unlink("Anna.old"), 0);
    }
    struct stat info {};

    // A folder shared by its group: new files are for the group too, in the folder's group.
    ASSERT_EQ(::chmod(".", 02770), 0);
    Datei_Erstellen("Bernd");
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
