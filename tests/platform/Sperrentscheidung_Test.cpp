// The lock decision from what was read, and the record it reads, without files or waiting.

#include "Sperrentscheidung.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace Plattform;
using S = TSperrschritt;
using K = TKernsperre;
using P = TProzessbefund;

// Builds a record from the three fields that decide whose it is: host, boot id and file. The
// process id, mark and renewal count stay fixed because no case turns on them, and the start
// defaults to 500 so that a case can match it with 500 or miss it with 501.
TSperrsatz Satz(std::string rechner, std::string kern, std::string ort,
                std::optional<unsigned long long> beginn = 500) {
    // Filled by position, so the order must follow the members of TSperrsatz. The boot id and the
    // file stand side by side as strings, and swapping them would still compile.
    return TSperrsatz{std::move(rechner), 4711, beginn, std::move(kern), std::move(ort), "77", 3};
}

// A regular file of another machine's record, opened for writing, the lock taken, 10 s old, on
// a folder of this machine, limit 90 s; each case changes what it names.
TSperrbefund Befund() {
    // Netz, Prozess and Prozess_Beginn are not set here. Cases that need a share or a known
    // process set them themselves, and cases on this machine rely on Netz staying unset.
    TSperrbefund b;
    b.Art = TEintragsart::Datei;
    b.Kern = K::Eigen;
    b.Schreibbar = true;
    // Differs from the values below in host, boot and file alike, so unchanged it can only be
    // judged by age: 10 s against 90 s, which refuses.
    b.Satz = Satz("anderswo", "boot-dort", "1:2");
    b.Ort = "5:6";
    b.Rechner = "hier";
    b.Boot = "boot-hier";
    b.Alter = 10s;
    b.Verfall = 90s;
    return b;
}

// Table test: each case changes a fresh finding and names the step, whether it must be checked
// again afterwards, and whether a refusal is final. The third value is left out where it is false.
TEST(Sperrentscheidung, EachFindingLeadsToItsStep) {
    const struct {
        const char* Was;
        // A plain function pointer, so the lambdas must not capture; everything a case needs has
        // to come from the finding passed in.
        void (*Aendern)(TSperrbefund&);
        TSperrentscheidung Erwartet;
    } faelle[] = {
        {"nothing at the name",
         [](TSperrbefund& b) { b.Art = TEintragsart::Keiner; },
         {S::Anlegen, false}},
        {"a folder", [](TSperrbefund& b) { b.Art = TEintragsart::Ordner; }, {S::Entfernen, false}},
        {"a link, FIFO or device",
         [](TSperrbefund& b) { b.Art = TEintragsart::Anderes; },
         {S::Entfernen, false}},
        // The system's lock where it reaches.
        {"held by another, however old",
         [](TSperrbefund& b) {
             b.Kern = K::Besetzt;
             // Far past the 90 s limit, yet still a refusal: a lock held by another outranks any
             // age.
             b.Alter = 1000s;
         },
         {S::Vergeben, false, true}},
        {"held by another on a share, its holder gone",
         [](TSperrbefund& b) {
             b.Kern = K::Besetzt;
             b.Netz = true;
             // Only host and boot are changed, so the record now points at a process of this
             // machine that is missing. The held lock still wins over that finding.
             b.Satz->Rechner = "hier";
             b.Satz->Kern = "boot-hier";
             b.Prozess = P::Fehlt;
         },
         {S::Vergeben, false, true}},
        {"this kernel, this file, lock taken: its holder is gone",
         [](TSperrbefund& b) {
             // Host, boot and file all match, so the lock we hold is the very one the holder would
             // have had. That alone proves it gone, which is why an age of 0 s does not delay the
             // takeover.
             b.Satz = Satz("hier", "boot-hier", "5:6");
             b.Alter = 0s;
         },
         {S::Uebernehmen, false}},
        {"the same, opened for reading only: replaced",
         [](TSperrbefund& b) {
             b.Satz = Satz("hier", "boot-hier", "5:6");
             // A file opened for reading only cannot be rewritten in place, so the lock is at best
             // seen as free, not taken, and the step becomes removal instead of takeover.
             b.Kern = K::Frei;
             b.Schreibbar = false;
         },
         {S::Entfernen, false}},
        {"no record, lock taken, on this machine: blocks nobody",
         [](TSperrbefund& b) {
             b.Satz.reset();
             // On this machine our own lock is enough even for a file just created. The same empty
             // file on a share has to wait, as the cases near the end show.
             b.Alter = 0s;
         },
         {S::Uebernehmen, false}},
        {"this kernel, another mount of the file: judged, fresh",
         [](TSperrbefund& b) {
             // The recorded file 1:2 is not the 5:6 seen here, so holding the lock proves nothing
             // about the holder. The living process with the matching start 500 then decides.
             b.Satz = Satz("hier", "boot-hier", "1:2");
             b.Prozess = P::Lebt;
             b.Prozess_Beginn = 500;
         },
         {S::Vergeben, false}},
        {"no boot id known here: a record naming an empty one is judged",
         [](TSperrbefund& b) {
             // Without a boot id the record cannot be tied to this kernel, although host and file
             // match and the lock is ours. It is judged by its age of 10 s and refused.
             b.Boot.clear();
             b.Satz = Satz("hier", "", "5:6");
         },
         {S::Vergeben, false}},
        // Age on the folder's clock.
        {"another machine, renewed within the limit",
         [](TSperrbefund& b) { b.Alter = 89s; },
         {S::Vergeben, false}},
        {"another machine, past the limit",
         [](TSperrbefund& b) { b.Alter = 91s; },
         {S::Uebernehmen, true}},
        {"another machine, past the limit, read only",
         [](TSperrbefund& b) {
             // One second past the limit is enough. Since the file cannot be written, it is
             // removed, and no later check is asked for, unlike the takeover of the same record
             // when writable.
             b.Alter = 91s;
             b.Schreibbar = false;
             b.Kern = K::Frei;
         },
         {S::Entfernen, false}},
        {"stamped a second ahead", [](TSperrbefund& b) { b.Alter = -1s; }, {S::Vergeben, false}},
        {"stamped an hour ahead",
         [](TSperrbefund& b) { b.Alter = -3600s; },
         {S::Uebernehmen, true}},
        {"age unknown (no probe could be made)",
         [](TSperrbefund& b) { b.Alter.reset(); },
         {S::Unmoeglich, false}},
        {"file system without locks, fresh",
         [](TSperrbefund& b) { b.Kern = K::Ohne; },
         {S::Vergeben, false}},
        // A holder on this host and boot, wherever the system's lock does not reach.
        {"share: holder's process gone, fresh, lock taken here",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz = Satz("hier", "boot-hier", "1:2");
             // A missing process settles it without waiting out the 90 s. No check follows because
             // the record is still fresh, so other machines have no ground to take it, and the
             // lock keeps out others here.
             b.Prozess = P::Fehlt;
             b.Alter = 0s;
         },
         {S::Uebernehmen, false}},
        {"share: holder's process gone, fresh, no lock here",
         [](TSperrbefund& b) {
             b.Netz = true;
             // The same finding as before but without a lock: nothing keeps a second process on
             // this machine from reaching the same verdict, so the takeover must be checked.
             b.Kern = K::Ohne;
             b.Satz = Satz("hier", "boot-hier", "1:2");
             b.Prozess = P::Fehlt;
             b.Alter = 0s;
         },
         {S::Uebernehmen, true}},
        {"share: holder's process gone, old: others may judge it too",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz = Satz("hier", "boot-hier", "1:2");
             b.Prozess = P::Fehlt;
             // Past 90 s every other machine may take the record by age alone, so even with the
             // lock taken here the takeover has to be checked.
             b.Alter = 91s;
         },
         {S::Uebernehmen, true}},
        {"share: its id now another process's, lock taken here",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz = Satz("hier", "boot-hier", "1:2");
             b.Prozess = P::Lebt;
             // The id is in use, but by a process started at 501 while the record says 500. The
             // number was handed out again, so the holder counts as gone.
             b.Prozess_Beginn = 501;
         },
         {S::Uebernehmen, false}},
        {"share: its id now another process's, read only",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Kern = K::Frei;
             b.Schreibbar = false;
             b.Satz = Satz("hier", "boot-hier", "1:2");
             b.Prozess = P::Lebt;
             b.Prozess_Beginn = 501;
         },
         {S::Entfernen, false}},
        {"share: holder lives, fresh",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz = Satz("hier", "boot-hier", "5:6");
             b.Prozess = P::Lebt;
             b.Prozess_Beginn = 500;
         },
         {S::Vergeben, false}},
        {"share: holder lives but never renewed: left by it",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz = Satz("hier", "boot-hier", "5:6");
             b.Prozess = P::Lebt;
             b.Prozess_Beginn = 500;
             // A living holder does not outweigh age: at 91 s without renewal the record is taken
             // over, though with a check.
             b.Alter = 91s;
         },
         {S::Uebernehmen, true}},
        {"share: older record without start, holder lives",
         [](TSperrbefund& b) {
             b.Netz = true;
             // With no start in the record there is nothing to compare 501 with. A missing start
             // must not count as a mismatch, or a living holder would lose its lock.
             b.Satz = Satz("hier", "boot-hier", "1:2", std::nullopt);
             b.Prozess = P::Lebt;
             b.Prozess_Beginn = 501;
         },
         {S::Vergeben, false}},
        {"share: its start unreadable, holder lives",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz = Satz("hier", "boot-hier", "1:2");
             // The reverse gap: the record has its start, but the one of the running process is
             // not set. Again the living process counts as the holder.
             b.Prozess = P::Lebt;
         },
         {S::Vergeben, false}},
        {"share: process gone, but the record is another host's",
         [](TSperrbefund& b) {
             b.Netz = true;
             // Process ids mean something only on the host that gave them out, so the missing
             // process is ignored and the age of 10 s refuses.
             b.Satz = Satz("dort", "boot-hier", "1:2");
             b.Prozess = P::Fehlt;
         },
         {S::Vergeben, false}},
        {"share: process gone, but the record is another boot's",
         [](TSperrbefund& b) {
             b.Netz = true;
             // After a restart the ids are dealt out anew, so the missing process says nothing
             // here and the record must first grow old.
             b.Satz = Satz("hier", "boot-vorher", "1:2");
             b.Prozess = P::Fehlt;
         },
         {S::Vergeben, false}},
        {"share: this file as its holder saw it does not let the lock decide",
         [](TSperrbefund& b) {
             b.Netz = true;
             // On a folder of this machine the same record and lock would mean a takeover. On a
             // share the lock need not reach the holder, so its living process is heeded instead.
             b.Satz = Satz("hier", "boot-hier", "5:6");
             b.Prozess = P::Lebt;
             b.Prozess_Beginn = 500;
             b.Alter = 0s;
         },
         {S::Vergeben, false}},
        // A file without a record where another may be making one in place.
        {"share: empty and young: being made",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz.reset();
             // Young means below the smaller of a sixth of the limit and 2 s; with 90 s that is 2
             // s, so 100 ms waits and 3 s in the next case does not.
             b.Alter = 100ms;
         },
         {S::Warten, false}},
        {"share: empty and old: blocks nobody",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz.reset();
             b.Alter = 3s;
         },
         {S::Uebernehmen, true}},
        {"no locks: empty and young",
         [](TSperrbefund& b) {
             // Without locks a folder of this machine is treated like a share: an empty file may
             // be one its maker has not yet filled.
             b.Kern = K::Ohne;
             b.Satz.reset();
             b.Alter = 1s;
         },
         {S::Warten, false}},
        {"share: empty, an hour ahead",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz.reset();
             // A negative age is below 2 s by number but must not pass for young, or a file
             // stamped far ahead would keep everyone waiting.
             b.Alter = -3600s;
         },
         {S::Uebernehmen, true}},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        // Built anew for each case, so no change leaks into the next one.
        TSperrbefund b = Befund();
        fall.Aendern(b);
        const TSperrentscheidung e = Sperre_Entscheiden(b);
        EXPECT_EQ(e.Schritt, fall.Erwartet.Schritt);
        EXPECT_EQ(e.Nachpruefen, fall.Erwartet.Nachpruefen);
        EXPECT_EQ(e.Endgueltig, fall.Erwartet.Endgueltig)
            << "a refusal is final only when the system's lock says so";
    }
}

// Besides what was read, a verdict may need the file's age (a probe file on the folder's clock)
// and whether the holder's process lives: only where the system's lock does not decide alone,
// and the process only for a record of this host and this boot.
TEST(Sperrentscheidung, AsksForTheAgeAndTheHolderOnlyWhereTheyDecide) {
    const struct {
        const char* Was;
        void (*Aendern)(TSperrbefund&);
        // Expected answers of Alter_Zaehlt and Prozess_Zaehlt, in that order. Wherever the age
        // matters but is left unread, the decision above ends in Unmoeglich, so both must agree
        // with Sperre_Entscheiden.
        bool Alter, Prozess;
    } faelle[] = {
        {"nothing at the name", [](TSperrbefund& b) { b.Art = TEintragsart::Keiner; }, false,
         false},
        {"a folder", [](TSperrbefund& b) { b.Art = TEintragsart::Ordner; }, false, false},
        {"held by another", [](TSperrbefund& b) { b.Kern = K::Besetzt; }, false, false},
        {"this kernel, this file, lock taken",
         [](TSperrbefund& b) { b.Satz = Satz("hier", "boot-hier", "5:6"); }, false, false},
        {"no record, lock taken, on this machine", [](TSperrbefund& b) { b.Satz.reset(); }, false,
         false},
        {"another machine's record", [](TSperrbefund&) {}, true, false},
        {"this host and boot, another mount",
         [](TSperrbefund& b) { b.Satz = Satz("hier", "boot-hier", "1:2"); }, true, true},
        {"share: this host and boot, this file",
         [](TSperrbefund& b) {
             // The only difference to the local case of this record is Netz, and it turns both
             // answers from no to yes.
             b.Netz = true;
             b.Satz = Satz("hier", "boot-hier", "5:6");
         },
         true, true},
        {"share: held by another here, this host's record",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Kern = K::Besetzt;
             b.Satz = Satz("hier", "boot-hier", "5:6");
         },
         false, false},
        {"share: another host of the same boot",
         [](TSperrbefund& b) {
             b.Netz = true;
             // An equal boot id is not enough; the host must match as well before the process is
             // looked up.
             b.Satz = Satz("dort", "boot-hier", "5:6");
         },
         true, false},
        {"share: this host, another boot",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz = Satz("hier", "boot-vorher", "5:6");
         },
         true, false},
        {"share: no boot id known here",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Boot.clear();
             b.Satz = Satz("hier", "", "5:6");
         },
         true, false},
        {"share: no record",
         [](TSperrbefund& b) {
             b.Netz = true;
             b.Satz.reset();
         },
         true, false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        TSperrbefund b = Befund();
        fall.Aendern(b);
        EXPECT_EQ(Alter_Zaehlt(b), fall.Alter);
        EXPECT_EQ(Prozess_Zaehlt(b), fall.Prozess);
    }
}

// A sixth of 90 s would be 15 s, so the cap of 2 s applies and 1900 ms waits while 2100 ms does
// not. A sixth of 600 ms is 100 ms, which lies between 90 ms and 110 ms.
TEST(Sperrentscheidung, AFileBeingMadeIsYoungForASixthOfTheLimitAndAtMostTwoSeconds) {
    const struct {
        std::chrono::milliseconds Verfall, Alter;
        TSperrschritt Erwartet;
    } faelle[] = {
        {90s, 1900ms, S::Warten},
        {90s, 2100ms, S::Uebernehmen},
        {600ms, 90ms, S::Warten},
        {600ms, 110ms, S::Uebernehmen},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(std::to_string(fall.Verfall.count()) + " ms, " +
                     std::to_string(fall.Alter.count()) + " ms old");
        TSperrbefund b = Befund();
        // Needed to reach the age rule at all: with our lock on a folder of this machine an empty
        // file is taken over at once.
        b.Netz = true;
        b.Satz.reset();
        b.Verfall = fall.Verfall;
        b.Alter = fall.Alter;
        EXPECT_EQ(Sperre_Entscheiden(b).Schritt, fall.Erwartet);
    }
}

TEST(Sperrsatz, ARecordReadsBackAsWrittenAndOfOneLengthWhateverItsCount) {
    const TSperrsatz satz{"rechner-1", 123, 98765, "0f1e-boot", "2049:131", "184467", 42};
    const std::string text = Sperrsatz_Bilden(satz);
    EXPECT_TRUE(text.starts_with("QNB-Sperre\n")) << text;
    // The line breaks on both sides make sure the start is a whole line of its own and not part of
    // a longer number.
    EXPECT_NE(text.find("\nBeginn=98765\n"), std::string::npos) << text;
    ASSERT_EQ(Sperrsatz_Lesen(text), satz);
    TSperrsatz spaeter = satz;
    // The largest 64-bit count has twenty digits, the width to which smaller counts are filled
    // with zeros. A shorter text written over a longer one would leave old digits behind.
    spaeter.Erneuert = 18'446'744'073'709'551'615ull;
    EXPECT_EQ(Sperrsatz_Bilden(spaeter).size(), text.size()) << "renewed in place, same length";
    EXPECT_EQ(Sperrsatz_Lesen(Sperrsatz_Bilden(spaeter))->Erneuert, spaeter.Erneuert);
}

TEST(Sperrsatz, WhatIsNoRecordOfThisProgramReadsAsNone) {
    // Has no Beginn line and must still read; its start is then unknown, which the decision
    // handles as a case of its own.
    const std::string ganz = "QNB-Sperre\nRechner=r\nProzess=12\nKern=k\nDatei=1:2\nMarke=9\n"
                             "Erneuert=00000000000000000001\n";
    // Stops the test here if the sound text fails, since the next line dereferences the result and
    // the refusals below would prove nothing.
    ASSERT_TRUE(Sperrsatz_Lesen(ganz));
    EXPECT_EQ(Sperrsatz_Lesen(ganz)->Beginn, std::nullopt) << "an older version's record";
    const struct {
        const char* Was;
        // Most texts are cut from the sound one: 40 characters end just inside the Datei line,
        // substr(11) drops exactly the header with its line break, and the cut after Marke=9 lacks
        // only the line break that shows the mark is complete.
        std::string Text;
    } faelle[] = {
        {"empty", ""},
        {"half written", ganz.substr(0, 40)},
        {"cut before the mark's end", ganz.substr(0, ganz.find("Marke=9") + 7)},
        {"another program's", "PID 4711\n"},
        {"no header", ganz.substr(11)},
        {"a process id that is no number", "QNB-Sperre\nRechner=r\nProzess=x1\nKern=k\n"
                                           "Datei=1:2\nMarke=9\n"},
        {"a start that is no number", "QNB-Sperre\nRechner=r\nProzess=1\nBeginn=-\nKern=k\n"
                                      "Datei=1:2\nMarke=9\n"},
        {"no mark", "QNB-Sperre\nRechner=r\nProzess=1\nKern=k\nDatei=1:2\nMarke=\n"},
        {"longer than any record", ganz + std::string(Sperrsatz_Max, 'x')},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Was);
        // None is also what an empty file gives, so a half-written record falls under the waiting
        // rule instead of naming a wrong process.
        EXPECT_EQ(Sperrsatz_Lesen(fall.Text), std::nullopt);
    }
}

TEST(Prozessbeginn, IsFieldTwentyTwoAfterTheNameWhateverTheNameHolds) {
    // Begins with the state, which is field three; the numbers 4 to 21 equal their own field
    // numbers, so an error in counting shows up as the wrong number read.
    const std::string felder = " S 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 424242 23 24";
    const struct {
        const char* Name;
        // The name may itself hold spaces and parentheses, so counting has to start after the last
        // closing one. In "77 (a) b (c d)" the first would shift every field.
        std::string Zeile;
        // Empty where field 22 or the name's parentheses are absent; the start then counts as
        // unknown, not as zero.
        std::optional<unsigned long long> Erwartet;
    } faelle[] = {
        {"plain", "77 (qnb)" + felder, 424242},
        {"spaces and parentheses", "77 (a) b (c d)" + felder, 424242},
        {"cut short", "77 (qnb) S 1 2 3", std::nullopt},
        {"no name", "77 qnb S", std::nullopt},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.Name);
        EXPECT_EQ(Prozessbeginn_Lesen(fall.Zeile), fall.Erwartet);
    }
}

} // namespace
