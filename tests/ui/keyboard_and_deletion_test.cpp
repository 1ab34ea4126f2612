// What one key can do in the main window: deleting asks before anything goes (and never takes
// the whole store), every menu title and item is reached by its Alt letter, F10 opens the
// menus, and closing during a run answers at once and stops after the package in hand.

#include "Ui_test_support.h"

#include "settings/Configuration.h"
#include "catalogue/Filedata.h"
#include "extract/Regrarclass.h"
#include "testkit/Zreg_writer.h"
#include "ui/Main.h"
#include "ui/Progressform.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QToolTip>
#include <QTreeWidget>

namespace {

QString samples_folder()
{
    static QTemporaryDir folder;
    static const bool written = QProcess::execute(QStringLiteral(DRAVINEX_SAMPLES), {folder.path()}) == 0;
    return written ? folder.path() + QLatin1Char('/') : QString();
}

void copy_samples(const QString& into, const QStringList& names)
{
    for (const QString& name : names)
        QFile::copy(samples_folder() + name, into + name);
}

QString trash_files()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/files/");
}

int files_below(const QString& folder)
{
    int files = 0;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        ++files;
    }
    return files;
}

// The letter after '&' in a menu text, upper-cased; a null character when there is none.
QChar accelerator(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toUpper();
        if (text[i] == QLatin1Char('&'))
            ++i;
    }
    return {};
}

bool cyrillic(QChar letter)
{
    return letter.unicode() >= 0x0410 && letter.unicode() <= 0x042F;
}

// A key of a Cyrillic letter as a keyboard sends it: its code and its text.
void press_letter(QWidget* receiver, QChar letter, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::sendKeyEvent(QTest::Press, receiver, static_cast<Qt::Key>(letter.unicode()), QString(letter.toLower()), modifiers);
    QTest::sendKeyEvent(QTest::Release, receiver, static_cast<Qt::Key>(letter.unicode()), QString(letter.toLower()),
                        modifiers);
}

// Presses Enter in the next message box, as a user would out of habit, and keeps its text.
class EnterPresser {
public:
    EnterPresser()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !text.isEmpty())
                return;
            text = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        timer_.start();
    }
    QString text;

private:
    QTimer timer_;
};

class Window {
public:
    explicit Window(const ui_test::Folders& folders) : form(program_folders(folders.home().toStdString()), QStringList{})
    {
        form.show();
        static_cast<void>(settled());
    }
    bool settled()
    {
        return ui_test::wait_for([&] { return !form.lists_updating() && !form.copy_running() && !form.trash_running(); });
    }
    bool run_ended()
    {
        return ui_test::wait_for([&] { return !form.extraction_running() && form.pending.empty(); }) && settled();
    }
    bool activate()
    {
        QApplication::setActiveWindow(&form);
        return QTest::qWaitForWindowActive(&form);
    }
    QStringList journal() const { return form.Memo1->toPlainText().split(QLatin1Char('\n')); }
    bool journal_has(const QString& part) const
    {
        const QStringList lines = journal();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(part); });
    }
    void select(const QString& caption) { form.Tree->setCurrentItem(ui_test::tree_node(*form.Tree, caption)); }
    TDravinexMainForm form;
};

const QStringList two_wells = {QStringLiteral("Северная_12_рейс1.zreg"), QStringLiteral("Южная_7_рейс1.zreg")};

} // namespace

class KeyboardAndDeletionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(!samples_folder().isEmpty());
        set_archiver_path(DRAVINEX_ARCHIVER);
    }

    // Delete on "Все данные" (where Tab lands after a start) sends nothing to the trash.
    void delete_on_the_stores_root_refuses_and_says_why()
    {
        ui_test::Folders folders;
        copy_samples(folders.in(), two_wells);
        Window window(folders);
        window.form.tbtnExtract->trigger();
        QVERIFY(window.run_ended());
        QVERIFY(window.activate());
        window.select(QStringLiteral("Все данные"));
        QVERIFY(window.form.Tree->currentItem()->toolTip(0).contains(QStringLiteral("не удаляется")));
        const int before = files_below(folders.store());
        QVERIFY(before > 0);
        window.form.Tree->setFocus();
        ui_test::MessageBoxAnswerer ok(QMessageBox::Ok);
        QTest::keyClick(window.form.Tree, Qt::Key_Delete);
        QCOMPARE(ok.titles, QStringList{QStringLiteral("Удаление данных")});
        QVERIFY(ok.texts.front().contains(QStringLiteral("нельзя удалить")));
        QVERIFY(ok.texts.front().contains(QDir::cleanPath(folders.store())));
        QVERIFY(window.settled());
        QCOMPARE(files_below(folders.store()), before);
        QVERIFY(!QDir(trash_files()).exists() || QDir(trash_files()).isEmpty());
        QVERIFY(!window.journal_has(QStringLiteral("корзину")));
    }

    void deleting_a_well_or_an_area_asks_first_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("answer"); // 0: Enter, else the button pressed
        QTest::addColumn<QString>("journal");
        const QString well = QStringLiteral("скважину «7» площади «Южная»");
        const QString well_gone = QStringLiteral("Скважина «7» площади «Южная» перемещена в корзину");
        QTest::newRow("a well, Enter keeps it") << QStringLiteral("Скважина 7") << QStringLiteral("Южная/7") << well << 0
                                                << QString();
        QTest::newRow("a well, No keeps it")
            << QStringLiteral("Скважина 7") << QStringLiteral("Южная/7") << well << int(QMessageBox::No) << QString();
        QTest::newRow("a well, Yes sends it to the trash")
            << QStringLiteral("Скважина 7") << QStringLiteral("Южная/7") << well << int(QMessageBox::Yes) << well_gone;
        QTest::newRow("an area, Yes sends it with its wells")
            << QStringLiteral("Площадь Северная") << QStringLiteral("Северная")
            << QStringLiteral("площадь «Северная» со всеми её скважинами") << int(QMessageBox::Yes)
            << QStringLiteral("Площадь «Северная» перемещена в корзину");
    }

    void deleting_a_well_or_an_area_asks_first()
    {
        QFETCH(QString, node);
        QFETCH(QString, folder);
        QFETCH(QString, named);
        QFETCH(int, answer);
        QFETCH(QString, journal);
        ui_test::Folders folders;
        copy_samples(folders.in(), two_wells);
        Window window(folders);
        window.form.tbtnExtract->trigger();
        QVERIFY(window.run_ended());
        QVERIFY(window.activate());
        window.select(node);
        const QString path = folders.store() + folder;
        const int files = files_below(path);
        QVERIFY(files > 0);

        QString question;
        window.form.Tree->setFocus();
        if (answer == 0) {
            EnterPresser enter;
            QTest::keyClick(window.form.Tree, Qt::Key_Delete);
            question = enter.text;
        }
        else {
            ui_test::MessageBoxAnswerer answering(static_cast<QMessageBox::StandardButton>(answer));
            QTest::keyClick(window.form.Tree, Qt::Key_Delete);
            QCOMPARE(answering.texts.size(), 1);
            question = answering.texts.front();
        }
        QVERIFY(window.settled());
        QVERIFY2(question.contains(named), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("Файлов в ней: %1").arg(files)), qPrintable(question));
        QVERIFY(question.contains(QStringLiteral("корзину")));
        QCOMPARE(QDir(path).exists(), journal.isEmpty());
        QCOMPARE(window.journal_has(QStringLiteral("корзину")), !journal.isEmpty());
        if (!journal.isEmpty()) {
            QVERIFY(window.journal_has(journal + QStringLiteral(": ") + QDir::cleanPath(path)
                                       + QStringLiteral(", файлов: %1").arg(files)));
            QVERIFY(ui_test::wait_for([&] { return ui_test::tree_node(*window.form.Tree, node) == nullptr; }));
        }
    }

    // One package goes at a word; several only after a question that Enter answers "Нет".
    void the_package_panel_asks_before_deleting_several_packages()
    {
        ui_test::Folders folders;
        copy_samples(folders.in(), two_wells);
        Window window(folders);
        QCOMPARE(window.form.ListView1->count(), 2);
        QVERIFY(window.activate());
        window.form.ListView1->setFocus();
        window.form.ListView1->selectAll();
        {
            EnterPresser enter;
            QTest::keyClick(window.form.ListView1, Qt::Key_Delete);
            QVERIFY(enter.text.contains(QStringLiteral("(2, файлов: 2)")));
            for (const QString& name : two_wells)
                QVERIFY(enter.text.contains(name));
        }
        QVERIFY(window.settled());
        QCOMPARE(window.form.ListView1->count(), 2);
        QVERIFY(window.activate());
        window.form.ListView1->setFocus();
        window.form.ListView1->selectAll();
        {
            ui_test::MessageBoxAnswerer yes(QMessageBox::Yes);
            QTest::keyClick(window.form.ListView1, Qt::Key_Delete);
            QCOMPARE(yes.titles, QStringList{QStringLiteral("Удаление пакетов")});
        }
        QVERIFY(window.settled());
        QCOMPARE(window.form.ListView1->count(), 0);
        for (const QString& name : two_wells) {
            QVERIFY(QFile::exists(trash_files() + name));
            QVERIFY(window.journal_has(QStringLiteral("Перемещено в корзину из папки пакетов: ") + folders.in() + name));
        }
    }

    // Every title and every item, by Alt and letters alone: the letters are Russian and
    // differ within each menu. The items' work is held back; only reaching them counts.
    void every_menu_item_is_reached_by_its_alt_letters()
    {
        ui_test::Folders folders;
        Window window(folders);
        QVERIFY(window.activate());
        QMenuBar* bar = window.form.menuBar();
        QSet<QChar> titles;
        int reached = 0;
        for (QAction* title : bar->actions()) {
            QMenu* menu = title->menu();
            QVERIFY(menu != nullptr);
            const QChar title_letter = accelerator(title->text());
            QVERIFY2(cyrillic(title_letter) && !titles.contains(title_letter), qPrintable(title->text()));
            titles.insert(title_letter);
            QSet<QChar> letters;
            for (QAction* item : menu->actions()) {
                if (item->isSeparator())
                    continue;
                const QChar letter = accelerator(item->text());
                QVERIFY2(cyrillic(letter) && !letters.contains(letter), qPrintable(item->text()));
                letters.insert(letter);

                const bool enabled = item->isEnabled();
                item->setEnabled(true);
                const bool blocked = item->blockSignals(true);
                // The menu bar hears every item its menus trigger, also with the item's own
                // signals held back.
                QSignalSpy triggered(bar, &QMenuBar::triggered);
                press_letter(&window.form, title_letter, Qt::AltModifier);
                QVERIFY2(ui_test::wait_for([&] { return menu->isVisible(); }, 5000), qPrintable(title->text()));
                press_letter(menu, letter);
                const bool hit = triggered.count() == 1 && triggered.front().front().value<QAction*>() == item;
                item->blockSignals(blocked);
                item->setEnabled(enabled);
                QVERIFY2(hit, qPrintable(title->text() + QStringLiteral(" → ") + item->text()));
                QVERIFY(ui_test::wait_for([&] { return !menu->isVisible(); }, 5000));
                ++reached;
            }
        }
        QVERIFY(reached >= 13);
    }

    // Closing during a run of many packages: the progress window says at once which package
    // the run stops after, the run ends after it, the window closes; the rest waits.
    void closing_during_a_run_stops_after_the_package_in_hand()
    {
        ui_test::Folders folders;
        const QStringList samples = QDir(samples_folder()).entryList(QDir::Files);
        copy_samples(folders.in(), samples);
        for (int copy = 0; copy < 30; ++copy)
            QFile::copy(samples_folder() + QStringLiteral("Южная_7_рейс1.zreg"),
                        folders.in() + QStringLiteral("я_копия_%1.zreg").arg(copy, 2, 10, QLatin1Char('0')));
        const int packages = static_cast<int>(samples.size()) + 30;
        auto form = std::make_unique<TDravinexMainForm>(program_folders(folders.home().toStdString()), QStringList{});
        form->show();
        form->tbtnExtract->trigger();
        QVERIFY(ui_test::wait_for([&] { return form->progress_window() && !form->progress_window()->package_in_hand().isEmpty(); }));
        const QString in_hand = QFileInfo(form->progress_window()->package_in_hand()).fileName();

        // A package another copy handed over meanwhile, still waiting for this run to end.
        const QString handed = folders.home() + QStringLiteral("handed.zreg");
        QVERIFY(QFile::copy(samples_folder() + QStringLiteral("Южная_7_рейс1.zreg"), handed));
        form->pending.push_back(handed.toStdString());

        QElapsedTimer closing;
        closing.start();
        QVERIFY(!form->close()); // heard at once, not yet closed
        const QString said = form->progress_window()->Label1->text();
        QVERIFY2(said.contains(QStringLiteral("закроется")), qPrintable(said));
        QVERIFY2(said.contains(in_hand) || said.contains(QStringLiteral("остановится")), qPrintable(said));
        QVERIFY(ui_test::wait_for([&] { return !form->isVisible(); }));
        qInfo("closed %lld ms after the close was asked", static_cast<long long>(closing.elapsed()));
        form.reset();

        FilesDataStorage cache;
        cache.load(program_folders(folders.home().toStdString()).cache);
        const int unpacked = static_cast<int>(cache.entries().size());
        // What was not begun is still new to the next run.
        QVERIFY2(unpacked >= 1 && unpacked <= packages / 2, qPrintable(QString::number(unpacked)));

        // The handed-over package was given back, and the next window unpacks it.
        const QString files = QString::fromStdString(program_folders(folders.home().toStdString()).files);
        const auto handed_waits = [&] {
            QFile file(files);
            return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(handed);
        };
        QVERIFY2(handed_waits(), "a package handed over was dropped by the closing window");
        auto next = std::make_unique<TDravinexMainForm>(program_folders(folders.home().toStdString()), QStringList{});
        next->show();
        QVERIFY(ui_test::wait_for([&] { return !handed_waits() && !next->extraction_running(); }, 60000));
        std::int32_t size = 0;
        QVERIFY2(next->cache.find(handed.toStdString(), size), "the next window did not unpack the package given back");
    }

    // A name the tree's width cuts short is read whole in a tip; a short one keeps its own.
    void a_long_name_in_the_tree_shows_whole_in_a_tip()
    {
        ui_test::Folders folders;
        const QString long_well = QStringLiteral("скважина-с-очень-длинным-названием-").repeated(3); // 210 bytes: a name may have 255
        QVERIFY(QDir().mkpath(folders.store() + QStringLiteral("Южная/") + long_well));
        QDir().mkpath(folders.store() + QStringLiteral("Южная/7"));
        Window window(folders);
        QVERIFY(ui_test::wait_for([&] { return ui_test::tree_node(*window.form.Tree, QStringLiteral("Скважина 7")); }));
        window.form.Tree->expandAll();
        const auto tip_of = [&](const QString& caption) {
            QTreeWidgetItem* item = ui_test::tree_node(*window.form.Tree, caption);
            window.form.Tree->scrollToItem(item);
            QTest::qWait(50); // laid out
            const QPoint at = window.form.Tree->visualItemRect(item).center();
            QHelpEvent help(QEvent::ToolTip, at, window.form.Tree->viewport()->mapToGlobal(at));
            QToolTip::hideText();
            QCoreApplication::sendEvent(window.form.Tree->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // Both wells hold no record: the overview marks them silent, and the mark's tip
        // follows the whole name.
        QVERIFY(ui_test::wait_for([&] { return !window.form.overview_running() && window.form.overview_rows().size() == 2; }));
        const QString tip = tip_of(QStringLiteral("Скважина ") + long_well);
        QVERIFY2(tip.startsWith(QStringLiteral("Скважина ") + long_well + QLatin1Char('\n')), qPrintable(tip));
        QVERIFY(tip.contains(QStringLiteral("молчит")));
        const QString short_tip = tip_of(QStringLiteral("Скважина 7"));
        QVERIFY2(short_tip.startsWith(QStringLiteral("Скважина молчит")), qPrintable(short_tip));
    }

    void f10_opens_the_first_menu()
    {
        ui_test::Folders folders;
        Window window(folders);
        QVERIFY(window.activate());
        QMenu* first = window.form.menuBar()->actions().front()->menu();
        QTest::keyClick(&window.form, Qt::Key_F10);
        QVERIFY(ui_test::wait_for([&] { return first->isVisible(); }, 5000));
        QTest::keyClick(first, Qt::Key_Escape);
    }
};

DRAVINEX_UI_TEST_MAIN(KeyboardAndDeletionTest)
#include "keyboard_and_deletion_test.moc"
