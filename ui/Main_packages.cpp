// The packed-data panel: the packages waiting in the input folder, deleting them, adding
// them by dropping files, and the trash and copy operations the whole window uses.
#include "ui/Main.h"

#include "settings/Configuration.h"
#include "ui/Controlworks.h"
#include "lib/Fileworks.h"
#include "extract/Package_kinds.h"
#include "ui/Shellfiles.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <optional>

namespace {
constexpr int short_question_from = 10;

int image_of(const std::string& name)
{
    const std::optional<PackageKindInfo> kind = package_kind_of(name);
    return kind && kind->container ? image_package : image_folder;
}

} // namespace

namespace {

// The names the package list shows: each kind's packages, then the subfolders, by name.
std::vector<std::string> package_names(const std::string& package_dir)
{
    std::vector<std::string> names;
    for (const PackageKindInfo& kind : package_kinds) {
        lib::FileFinder finder;
        finder.find(package_dir + std::string(kind.mask), lib::attr_set_files, false);
        // Linux lists a folder in no stable order; names keep the list still between refreshes.
        finder.sort_by_name();
        for (const lib::FindedFile& file : finder.files)
            names.push_back(file.name);
    }
    lib::FileFinder folders;
    folders.find(package_dir + "*.*", 0x31, false);
    folders.sort_by_name();
    for (const lib::FindedFile& entry : folders.files) {
        if ((entry.attributes & platform::attr_directory) != 0)
            names.push_back(entry.name);
    }
    return names;
}

} // namespace

void TDravinexMainForm::refresh_package_list()
{
    // Asked again while the folder is read (a drop, F5): it is read once more afterwards.
    if (list_task_.running()) {
        list_reread_ = true;
        return;
    }
    list_reread_ = false;
    struct Listing {
        bool missing = false;
        std::vector<std::string> names;
    };
    list_task_.start_with_result(
        [folder = package_dir](background::JobContext&) {
            Listing listing;
            listing.missing = !lib::folder_exists(folder);
            if (!listing.missing)
                listing.names = package_names(folder);
            return listing;
        },
        [this](const Listing& listing) {
            if (std::exchange(list_reread_, false)) {
                refresh_package_list();
                return;
            }
            fill_package_list(listing.names, listing.missing);
        });
}

void TDravinexMainForm::fill_package_list(const std::vector<std::string>& names, bool folder_missing)
{
    // An empty list would read as "nothing has arrived" when the folder itself is missing.
    if (folder_missing) {
        ListView1->clear();
        QString folder = QString::fromStdString(package_dir);
        if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        auto* missing = new QListWidgetItem(
            ui_text(extract_text::input_folder) + folder + ui_text(extract_text::input_missing), ListView1);
        missing->setFlags(Qt::NoItemFlags);
        missing->setToolTip(missing->text());
        return;
    }
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    for (const std::string& name : names)
        new QListWidgetItem(ImageList1[image_of(name)], QString::fromStdString(name), ListView1);
    ListView1->setUpdatesEnabled(true);
}

void TDravinexMainForm::tbtnDeleteClick()
{
    QStringList paths;
    QStringList names;
    bool folder_chosen = false;
    for (int row = 0; row < ListView1->count(); ++row) {
        const QListWidgetItem* item = ListView1->item(row);
        if (!item->isSelected())
            continue;
        const QString path = QString::fromStdString(configuration().from_path) + item->text();
        paths << path;
        names << item->text();
        folder_chosen = folder_chosen || QFileInfo(path).isDir();
    }
    if (paths.isEmpty()) {
        refresh_package_list();
        return;
    }
    // One package goes at a word, as a file manager does; several, or a subfolder with all
    // it holds, only after a question whose Enter keeps them.
    if (paths.size() > 1 || folder_chosen) {
        constexpr int listed = 10;
        QString list = names.mid(0, listed).join(QLatin1Char('\n'));
        if (names.size() > listed)
            list += QLatin1Char('\n') + ui_text(main_text::delete_packages_more).arg(names.size() - listed);
        int files = 0;
        for (const QString& path : std::as_const(paths))
            files += count_files(path);
        const QString question = ui_text(main_text::delete_packages_question).arg(paths.size()).arg(files).arg(list);
        if (!ask_yes_no(this, ui_text(main_text::delete_packages_caption), question, false))
            return;
    }
    QStringList lines;
    for (const QString& path : std::as_const(paths))
        lines << ui_text(main_text::deleted_package).arg(path);
    shell_delete(paths, {}, lines);
}

QString TDravinexMainForm::drop_question(const QStringList& paths, const std::string& from_path)
{
    const QString folder = QString::fromStdString(from_path);
    if (paths.size() >= short_question_from)
        return QStringLiteral("Копировать файлы в папку ") + folder + QStringLiteral(" ?");
    QString question = QStringLiteral("Копировать следующие файлы:\n\n");
    for (const QString& path : paths)
        question += path + QLatin1Char('\n');
    return question + QStringLiteral("\nВ папку ") + folder + QStringLiteral(" ?");
}

void TDravinexMainForm::files_dropped(const QStringList& dropped)
{
    // Only what the package list shows comes in: packages and folders. Any other file would
    // lie unseen in the input folder, so it is refused with the reason and never copied.
    QStringList paths;
    QStringList refused;
    for (const QString& path : dropped) {
        const QFileInfo info(path);
        if (info.isDir() || is_package_name(info.fileName().toStdString()))
            paths << path;
        else
            refused << path;
    }
    if (!refused.isEmpty()) {
        const QString text = ui_text(main_text::drop_refused).arg(refused.join(QLatin1Char('\n')),
                                                                   ui_text(extract_text::not_a_package));
        add_journal_line(ui_text(main_text::drop_refused_line).arg(refused.join(QStringLiteral(", ")),
                                                                   ui_text(extract_text::not_a_package)));
        QMessageBox box(QMessageBox::Information, ui_text(main_text::drop_caption), text, QMessageBox::Ok, this);
        set_russian_button_texts(box);
        box.exec();
    }
    if (paths.isEmpty())
        return;
    if (!ask_yes_no(this, ui_text(main_text::drop_caption), drop_question(paths, configuration().from_path)))
        return;
    shell_copy(paths, QString::fromStdString(configuration().from_path), [this] { refresh_package_list(); });
}

void TDravinexMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TDravinexMainForm::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    // Asked after the drop has finished, so the file manager is not kept waiting.
    QMetaObject::invokeMethod(this, [this, paths] { files_dropped(paths); }, Qt::QueuedConnection);
}

void TDravinexMainForm::shell_delete(const QStringList& paths, std::function<void()> then, QStringList done_lines)
{
    // One move to the trash at a time; one asked meanwhile follows it.
    if (trash_task_.running()) {
        trash_waiting_.push_back({paths, std::move(then), std::move(done_lines)});
        return;
    }
    for (qsizetype i = done_lines.size(); i < paths.size(); ++i)
        done_lines << ui_text(main_text::deleted_package).arg(paths[i]);
    trash_task_.start_with_result(
        [paths, done_lines](background::JobContext& context) {
            // What happened to each item, in order: the line of one that went, or why not.
            QStringList lines;
            for (qsizetype i = 0; i < paths.size(); ++i) {
                if (context.cancelled())
                    break;
                const QString problem = move_to_trash(paths[i]);
                lines << (problem.isEmpty() ? done_lines[i]
                                            : ui_text(shell_text::trash_failed) + paths[i] + QStringLiteral(" (")
                                                  + problem + QLatin1Char(')'));
            }
            return lines;
        },
        [this, then = std::move(then)](const QStringList& lines) {
            for (const QString& line : lines)
                add_journal_line(line);
            refresh_package_list();
            if (close_pending_)
                return;
            if (then)
                then();
            if (!trash_waiting_.empty()) {
                TrashRequest next = std::move(trash_waiting_.front());
                trash_waiting_.pop_front();
                shell_delete(next.paths, std::move(next.then), std::move(next.done_lines));
            }
        });
}
