// The keys of the manual page vantorel.1 against the windows themselves:
// the windows are started as the program starts them, and every key they
// make (the shortcuts of their actions, the keys their context menus show
// beside an entry, the Alt+letter of a button or a labelled field) must be
// named in the page's KEYS section for that window. So a key added to a
// window without a word in the page fails here, whatever file makes it.
#include "support/GuiTest.h"
#include "vcl/MemoView.h"
#include "vcl/ScrollBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QTest>

#include <memory>

namespace {

// Each window's subsections of KEYS, by its title.
const QMap<QString, QStringList> SectionsOf = {
    {QStringLiteral("Vantorel"), {QStringLiteral("The main window"), QStringLiteral("The memo")}},
    {QStringLiteral("處理前"), {QStringLiteral("The viewers")}},
    {QStringLiteral("處理後"), {QStringLiteral("The viewers")}},
    {QStringLiteral("Wavelet lab"), {QStringLiteral("The wavelet lab")}},
    {QStringLiteral("Explain"), {QStringLiteral("The Explain panel")}},
    {QStringLiteral("Compare transforms"), {QStringLiteral("The comparison of transforms")}},
};

// The page's text as it reads, subsection by subsection (".SS NAME" up to
// the next heading): roff's escapes and macro names taken out.
QMap<QString, QString> KeySections(const QString& page)
{
    QMap<QString, QString> sections;
    QString current;
    for (QString line : page.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH"))) {
            current.clear();
            continue;
        }
        if (line.startsWith(QLatin1String(".SS "))) {
            current = line.mid(4).remove(QLatin1Char('"')).trimmed();
            continue;
        }
        if (current.isEmpty() || line.startsWith(QLatin1String(".\\\"")))
            continue;
        line.replace(QRegularExpression(QStringLiteral(R"(\\f(\(..|\[[^]]*\]|.))")), QString());
        line.replace(QLatin1String("\\-"), QLatin1String("-"));
        line.replace(QRegularExpression(QStringLiteral(R"(\\\(..|\\&|\\%)")), QStringLiteral(" "));
        line.replace(QRegularExpression(QStringLiteral(R"(^\.[A-Za-z]+\s*)")), QString());
        line.remove(QLatin1Char('"'));
        sections[current] += line + QLatin1Char('\n');
    }
    return sections;
}

// `key` ("Ctrl+E", "Ctrl++", "Alt+H") named in `text` as a key of its own,
// not as the start of a longer one ("Ctrl+E" in "Ctrl+End").
bool Names(const QString& text, const QString& key)
{
    const QRegularExpression named(QStringLiteral("(^|[^A-Za-z0-9+])") + QRegularExpression::escape(key)
                                   + QStringLiteral("($|[^A-Za-z0-9])"));
    return named.match(text).hasMatch();
}

// The words the page uses for keys Qt spells short.
QString PageSpelling(QString key)
{
    static const QList<QPair<QString, QString>> words = {
        {QStringLiteral("Del"), QStringLiteral("Delete")}, {QStringLiteral("Ins"), QStringLiteral("Insert")},
        {QStringLiteral("PgUp"), QStringLiteral("Page Up")}, {QStringLiteral("PgDown"), QStringLiteral("Page Down")},
        {QStringLiteral("Esc"), QStringLiteral("Escape")}, {QStringLiteral("Return"), QStringLiteral("Enter")}};
    for (const auto& [qt, page] : words)
        key.replace(QRegularExpression(QStringLiteral("(^|\\+)") + qt + QStringLiteral("$")),
                    QStringLiteral("\\1") + page);
    return key;
}

struct Key {
    QString key;   // as the page spells it
    QString where; // what makes it, for the failure's message
};

void AddSequence(QList<Key>& keys, const QKeySequence& sequence, const QString& where)
{
    if (!sequence.isEmpty())
        keys.append({PageSpelling(sequence.toString(QKeySequence::PortableText)), where});
}

// The keys a menu's entries show after their tab, and their shortcuts.
void AddMenu(QList<Key>& keys, QMenu* menu, const QString& where)
{
    for (QAction* a : menu->actions()) {
        const QString name = where + QStringLiteral(" menu \"") + a->text().section(QLatin1Char('\t'), 0, 0) + '"';
        if (a->text().contains(QLatin1Char('\t')))
            AddSequence(keys, QKeySequence(a->text().section(QLatin1Char('\t'), 1), QKeySequence::NativeText), name);
        for (const QKeySequence& s : a->shortcuts())
            AddSequence(keys, s, name);
        if (a->menu())
            AddMenu(keys, a->menu(), name);
    }
}

// Every key `window` makes.
QList<Key> KeysOf(QWidget* window)
{
    QList<Key> keys;
    QList<QAction*> actions = window->findChildren<QAction*>();
    for (QWidget* w : window->findChildren<QWidget*>())
        actions += w->actions();
    for (QAction* a : QSet<QAction*>(actions.begin(), actions.end()))
        for (const QKeySequence& s : a->shortcuts())
            AddSequence(keys, s, QStringLiteral("\"%1\"").arg(a->text()));
    for (QShortcut* s : window->findChildren<QShortcut*>())
        AddSequence(keys, s->key(), QStringLiteral("a shortcut of %1").arg(s->parent()->objectName()));
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        AddSequence(keys, QKeySequence::mnemonic(b->text()), QStringLiteral("the button \"%1\"").arg(b->text()));
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy())
            AddSequence(keys, QKeySequence::mnemonic(l->text()), QStringLiteral("the label \"%1\"").arg(l->text()));
    for (TScrollBox* box : window->findChildren<TScrollBox*>()) {
        const std::unique_ptr<QMenu> menu(box->CreateContextMenu());
        AddMenu(keys, menu.get(), QStringLiteral("the viewer's context"));
    }
    for (vcl::MemoView* memo : window->findChildren<vcl::MemoView*>()) {
        const std::unique_ptr<QMenu> menu(memo->CreateContextMenu());
        AddMenu(keys, menu.get(), QStringLiteral("the memo's context"));
    }
    return keys;
}

} // namespace

class tst_ManualKeys : public QObject {
    Q_OBJECT
private slots:
    void everyKeyOfTheWindowsIsInThePage();
    void theSectionsAreFound();
};

// Guards the reading above: a page whose sections it could not find would
// let every key pass unseen.
void tst_ManualKeys::theSectionsAreFound()
{
    const QMap<QString, QString> sections = KeySections(QStringLiteral(
        ".SH KEYS\n.SS The viewers\n.BR Ctrl++ \", \" Ctrl+\\- \\fBzoom\\fR\n.TP\n.B Ctrl+E\n"
        ".SH FILES\n.B Ctrl+Q\n"));
    QCOMPARE(sections.keys(), QStringList{QStringLiteral("The viewers")});
    const QString viewers = sections.value(QStringLiteral("The viewers"));
    for (const char* key : {"Ctrl++", "Ctrl+-", "Ctrl+E"})
        QVERIFY2(Names(viewers, QLatin1String(key)), key);
    // Ctrl+Q is in another section; Ctrl+Z nowhere.
    for (const char* key : {"Ctrl+Q", "Ctrl+Z"})
        QVERIFY2(!Names(viewers, QLatin1String(key)), key);
    QVERIFY(!Names(QStringLiteral("Ctrl+End"), QStringLiteral("Ctrl+E")));
    QVERIFY(!Names(QStringLiteral("Shift+Ctrl+E"), QStringLiteral("Ctrl+E")));
    QCOMPARE(PageSpelling(QStringLiteral("Shift+Del")), QStringLiteral("Shift+Delete"));
    QCOMPARE(PageSpelling(QStringLiteral("Ctrl+Ins")), QStringLiteral("Ctrl+Insert"));
}

void tst_ManualKeys::everyKeyOfTheWindowsIsInThePage()
{
    QFile file(QStringLiteral(VANTOREL_MANUAL_PAGE));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QMap<QString, QString> sections = KeySections(QString::fromUtf8(file.readAll()));

    guitest::Windows windows;
    int windowsSeen = 0, keysSeen = 0;
    QStringList missing;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle().isEmpty() || !window->isWindow() || window->inherits("QMenu"))
            continue;
        QVERIFY2(SectionsOf.contains(window->windowTitle()),
                 qPrintable(QStringLiteral("a window \"%1\" that the page has no KEYS section for")
                                .arg(window->windowTitle())));
        ++windowsSeen;
        QString text;
        for (const QString& section : SectionsOf.value(window->windowTitle())) {
            QVERIFY2(sections.contains(section), qPrintable(QStringLiteral("no \".SS %1\" in KEYS").arg(section)));
            text += sections.value(section);
        }
        for (const Key& k : KeysOf(window)) {
            ++keysSeen;
            if (!Names(text, k.key))
                missing << QStringLiteral("%1 (%2 in \"%3\")").arg(k.key, k.where, window->windowTitle());
        }
    }
    QCOMPARE(windowsSeen, int(SectionsOf.size()));
    QVERIFY2(keysSeen > 0, "no key found in any window");
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("vantorel.1 does not name: ") + missing.join(QStringLiteral("; "))));
}

QTEST_MAIN(tst_ManualKeys)
#include "tst_manualkeys.moc"
