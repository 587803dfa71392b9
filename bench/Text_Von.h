#pragma once
// The benchmarks' text, the same for the store's benchmarks and the real program's.

#include <cstdint>
#include <string>

// A text of the given size in 1252: German prose with CR LF every 62 characters, or (lang)
// long paragraphs of about 3,000 characters, about 5 % of its bytes umlauts, ß, „ “ – and €;
// or the same sentence in ASCII alone (deutsch false), for the second row of each size.
inline std::string Text_Von(int64_t groesse, bool lang = false, bool deutsch = true) {
    static const std::string deutscher_satz =
        "Die B\xFCrger der Stadt trafen sich am Abend im Rathaus, um \xFC"
        "ber den neuen Plan zu "
        "sprechen; \x84Stra\xDF"
        "e\x93 und Br\xFC"
        "cke kosten 80 \x80 \x96 sagte der "
        "B\xFCrgermeister. ";
    static const std::string ascii_satz = "Die Buerger der Stadt trafen sich am Abend im Rathaus, "
                                          "um ueber den neuen Plan zu sprechen; \"Strasse\" und "
                                          "Bruecke kosten 80 EUR - sagte der Buergermeister. ";
    const std::string& satz = deutsch ? deutscher_satz : ascii_satz;
    std::string text;
    text.reserve(static_cast<size_t>(groesse));
    const int64_t absatz = lang ? 3000 : 62;
    for (int64_t i = 0; i < groesse; ++i) {
        const int64_t stelle = i % absatz;
        text.push_back(stelle == absatz - 2   ? '\r'
                       : stelle == absatz - 1 ? '\n'
                                              : satz[static_cast<size_t>(i) % satz.size()]);
    }
    return text;
}
