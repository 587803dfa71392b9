// A bare editor to set beside the notebook in messen.sh: what Qt alone costs to show a text
// and answer a key, with nothing of the program around it.
//
//   qnb-nackter-editor [--zuerst-zeigen] TEXTDATEI     run in the folder it writes to
//
// A small window "Nackt - Start" stands for the login window. Enter on it reads TEXTDATEI (code
// page 1252, CR LF), converts it as the notebook does (1252 to Unicode, CR LF to a line break),
// puts it into a QPlainTextEdit set up as the notebook's memo (window 600x400, memo 601x345,
// the program's font, the same wrapping and scroll bars) and shows it as "Nackt - Anna"; with
// --zuerst-zeigen it shows the window first and then sets the text, as the notebook does: a
// memo that gets its width only when shown lays out every paragraph once more.
// Enter in the memo writes the text back in 1252 at the disk's limit (one write into a new
// file, fsync, rename to "Anna.dat", fsync of the folder), then takes the line break: the same
// kind of answer as the notebook's save on Enter, which messen.sh waits for in both.

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QWidget>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Bytes 80 to 9F of 1252; the five it leaves undefined stand for the C1 controls, as in the
// program, so that the texts are the same characters on both sides. A copy of the program's
// table, so that the conversion inlines as a bare editor's would, without a call per character
// into another library.
constexpr std::array<char16_t, 32> Obere_Zeichen = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

char16_t Zeichen_Nach_Unicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? Obere_Zeichen[byte - 0x80] : char16_t{byte};
}

char Zeichen_Nach_1252(char16_t zeichen) {
    if (zeichen < 0x80 || (zeichen >= 0xA0 && zeichen <= 0xFF))
        return static_cast<char>(zeichen);
    for (size_t i = 0; i < Obere_Zeichen.size(); ++i)
        if (Obere_Zeichen[i] == zeichen)
            return static_cast<char>(0x80 + i);
    return '?';
}

// One pass, as the notebook loads: CR LF and a lone CR become one line break.
QString Text_Nach_Unicode(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* ziel = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            *ziel++ = QLatin1Char('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            *ziel++ = QChar(Zeichen_Nach_Unicode(c));
        }
    }
    text.resize(ziel - text.constData());
    return text;
}

std::string Text_Nach_1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()) + static_cast<size_t>(text.size() / 32));
    for (const QChar z : text) {
        if (z == QLatin1Char('\n'))
            bytes += "\r\n";
        else
            bytes += Zeichen_Nach_1252(z.unicode());
    }
    return bytes;
}

bool Alles_Schreiben(int fd, const std::string& bytes) {
    size_t geschrieben = 0;
    while (geschrieben < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + geschrieben, bytes.size() - geschrieben);
        if (n <= 0)
            return false;
        geschrieben += static_cast<size_t>(n);
    }
    return true;
}

// The save at the disk's limit: nothing but what puts the bytes safely in place.
void Text_Speichern(const std::string& bytes) {
    char name[] = "Anna.dat.XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0 || !Alles_Schreiben(fd, bytes) || ::fsync(fd) != 0) {
        std::perror("qnb-nackter-editor: Schreiben");
        std::exit(1);
    }
    ::close(fd);
    if (::rename(name, "Anna.dat") != 0) {
        std::perror("qnb-nackter-editor: Umbenennen");
        std::exit(1);
    }
    const int ordner = ::open(".", O_RDONLY | O_DIRECTORY);
    ::fsync(ordner);
    ::close(ordner);
}

class TNackt_Memo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* ereignis) override {
        // Saved before the memo takes the key, as the notebook saves.
        if (ereignis->key() == Qt::Key_Return || ereignis->key() == Qt::Key_Enter)
            Text_Speichern(Text_Nach_1252(toPlainText()));
        QPlainTextEdit::keyPressEvent(ereignis);
    }
};

class TStart_Fenster : public QWidget {
public:
    TStart_Fenster(QString datei, bool zuerst_zeigen)
        : Datei(std::move(datei)), Zuerst_Zeigen(zuerst_zeigen) {
        setWindowTitle(QStringLiteral("Nackt - Start"));
        setFixedSize(282, 143);
    }

protected:
    void keyPressEvent(QKeyEvent* ereignis) override {
        if ((ereignis->key() == Qt::Key_Return || ereignis->key() == Qt::Key_Enter) &&
            !Editor_Fenster)
            Editor_Zeigen();
        else
            QWidget::keyPressEvent(ereignis);
    }

private:
    void Editor_Zeigen() {
        QString text;
        {
            QFile datei(Datei);
            if (!datei.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "qnb-nackter-editor: %s nicht lesbar\n", qPrintable(Datei));
                std::exit(1);
            }
            // The bytes go once they are converted, as the notebook lets its records go.
            text = Text_Nach_Unicode(datei.readAll());
        }
        Editor_Fenster = std::make_unique<QWidget>();
        Editor_Fenster->setWindowTitle(QStringLiteral("Nackt - Anna"));
        Editor_Fenster->setFixedSize(600, 400);
        auto* memo = new TNackt_Memo(Editor_Fenster.get());
        memo->setGeometry(0, 0, 601, 345);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setFocus();
        if (Zuerst_Zeigen)
            Editor_Fenster->show();
        memo->setPlainText(text);
        if (!Zuerst_Zeigen)
            Editor_Fenster->show();
    }

    QString Datei;
    bool Zuerst_Zeigen;
    std::unique_ptr<QWidget> Editor_Fenster;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication anwendung(argc, argv);
    const bool zuerst_zeigen = argc == 3 && std::string(argv[1]) == "--zuerst-zeigen";
    if (argc != 2 && !zuerst_zeigen) {
        std::fprintf(stderr, "usage: qnb-nackter-editor [--zuerst-zeigen] TEXTDATEI\n");
        return 2;
    }
    // The program's font, so that both lay out the same lines.
    QFont schrift(QStringLiteral("Liberation Sans"));
    schrift.setStyleHint(QFont::SansSerif);
    schrift.setPixelSize(11);
    QApplication::setFont(schrift);
    TStart_Fenster start(QString::fromLocal8Bit(argv[argc - 1]), zuerst_zeigen);
    start.show();
    return QApplication::exec();
}
