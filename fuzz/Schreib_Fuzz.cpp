// Arbitrary bytes as a user file that passes the check, then the writes a session makes on it:
// the header after a wrong password, the administrator's activation, a password change and the
// backup copy. After each, the file still passes the check and holds the same text.

#include "Fuzz_Hilfen.h"
#include "Speicherfolge.h"

#include <QFile>

namespace {

Fuzz::TCodes Codes;

void Pruefen_Oder_Abbrechen(bool gut) {
    if (!gut)
        std::abort();
}

// The file's check, then its text read with the password given.
TKurztext Text_Lesen(const TKurztext& kennwort) {
    const TKurztext text = Folge::Laden(Fuzz::Name, kennwort);
    Pruefen_Oder_Abbrechen(Fehler_Code == 0);
    return text;
}

TBenutzerKopf Gespeichert() {
    Datei_Pruefen(Fuzz::Name);
    Pruefen_Oder_Abbrechen(Fehler_Code == 0);
    return Kopf;
}

QByteArray Bytes(const char* name) {
    QFile datei(QString::fromLatin1(name));
    Pruefen_Oder_Abbrechen(datei.open(QIODevice::ReadOnly));
    return datei.readAll();
}

// A wrong password, as the login counts it: the stored password comes back unchanged.
void Falsches_Kennwort(const TKurztext& getippt, const TBenutzerKopf& vorher) {
    Kopf_Laden(Fuzz::Name);
    Kopf.Kennwort = Auf_20_Zeichen(Entschluesseln(Kopf.Kennwort, getippt));
    if (Kopf.Fehlversuche < 255)
        ++Kopf.Fehlversuche;
    if (Kopf.Fehlversuche >= 3)
        Kopf.Status = 2;
    Kopf.Kennwort = Auf_20_Zeichen(Verschluesseln(Kopf.Kennwort, getippt));
    Satz_Position = 0;
    Kopf_Speichern(Fuzz::Name, 0);
    Pruefen_Oder_Abbrechen(Fehler_Code == 0);
    const TBenutzerKopf jetzt = Gespeichert();
    Pruefen_Oder_Abbrechen(jetzt.Kennwort == vorher.Kennwort &&
                           jetzt.Fehlversuche == std::min(vorher.Fehlversuche + 1, 9) &&
                           (jetzt.Fehlversuche < 3 || jetzt.Status == 2));
}

// The administrator activates the account.
void Aktivieren(const TBenutzerKopf& vorher) {
    Kopf_Laden(Fuzz::Name);
    Kopf.Status = 1;
    Kopf.Fehlversuche = 0;
    Satz_Position = 0;
    Kopf_Speichern(Fuzz::Name, 0);
    Pruefen_Oder_Abbrechen(Fehler_Code == 0);
    const TBenutzerKopf jetzt = Gespeichert();
    Pruefen_Oder_Abbrechen(jetzt.Status == 1 && jetzt.Fehlversuche == 0 &&
                           jetzt.Kennwort == vorher.Kennwort);
}

// The settings dialog changes the password.
void Kennwort_Aendern(const TKurztext& alt, const TKurztext& neu) {
    Kopf_Laden(Fuzz::Name);
    Kopf.Kennwort = neu;
    Datensaetze_Umschluesseln(Fuzz::Name, alt);
    Pruefen_Oder_Abbrechen(Fehler_Code == 0);
    Kopf_Speichern(Fuzz::Name, 1);
    Pruefen_Oder_Abbrechen(Fehler_Code == 0);
    const TBenutzerKopf jetzt = Gespeichert();
    Pruefen_Oder_Abbrechen(jetzt.Kennwort == Verschluesseln(neu, neu) && jetzt.Status == 1);
}

// The backup copy at the next login: the same bytes and time; the file stays as it was.
void Sichern() {
    const QByteArray datei = Bytes("Anna.dat");
    Fehler_Code = 0;
    Datei_Kopieren("Anna.dat", "Anna.old");
    Pruefen_Oder_Abbrechen(Fehler_Code == 0);
    Pruefen_Oder_Abbrechen(Bytes("Anna.old") == datei && Bytes("Anna.dat") == datei);
    struct stat dat {};
    struct stat old {};
    Pruefen_Oder_Abbrechen(::stat("Anna.dat", &dat) == 0 && ::stat("Anna.old", &old) == 0 &&
                           dat.st_mtim.tv_sec == old.st_mtim.tv_sec &&
                           dat.st_mtim.tv_nsec == old.st_mtim.tv_nsec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::Ordner_Anlegen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    Fuzz::Datei_Anlegen(daten, groesse);
    QFile::remove(QStringLiteral("Anna.old"));
    Plattform::Beenden_Zuruecksetzen();
    Datei_Pruefen(Fuzz::Name);
    Codes.Zaehlen(Fehler_Code);
    if (Fehler_Code != 0)
        return 0;
    const TKurztext getippt = "falsch";
    const TKurztext text = Text_Lesen(getippt);
    const TBenutzerKopf vorher = Gespeichert();
    Falsches_Kennwort(getippt, vorher);
    Pruefen_Oder_Abbrechen(Text_Lesen(getippt) == text);
    Aktivieren(vorher);
    Pruefen_Oder_Abbrechen(Text_Lesen(getippt) == text);
    // One of the longest passwords.
    const TKurztext neu = "Ein_Kennwort_20_Zch.";
    Kennwort_Aendern(getippt, neu);
    Pruefen_Oder_Abbrechen(Text_Lesen(neu) == text);
    Sichern();
    Pruefen_Oder_Abbrechen(Text_Lesen(neu) == text);
    return 0;
}
