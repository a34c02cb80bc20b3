#include "foundation/translate_form.h"

#include "foundation/controls/radio_group.h"
#include "foundation/file_dialog_options.h"
#include "foundation/language_file.h"
#include "foundation/log.h"
#include "platform/ini/ini_file.h"
#include "platform/text/ascii_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>

#include <exception>
#include <string>
#include <unordered_map>

namespace ferlio {

namespace {

class FormTranslator {
public:
    // The form's section is taken in one pass: a lookup of each component's key on its own scanned
    // the file up to the section every time. Names match as IniFile's do (ASCII letter case and
    // blanks around them aside, the first of repeated keys wins).
    FormTranslator(const platform::IniFile &file, const QString &section)
    {
        for (const std::string &entry : file.readSectionValues(section.toStdString())) {
            const size_t equals = entry.find('=');
            values_.emplace(platform::lowerAscii(entry.substr(0, equals)), entry.substr(equals + 1));
        }
    }

    // The value of key, or an empty text.
    QString value(const QString &key) const
    {
        const auto found = values_.find(platform::lowerAscii(platform::trim(key.toStdString())));
        return found != values_.end() ? QString::fromStdString(found->second) : QString();
    }

    // Replaces text only when both the current text and the translation are not empty.
    template <typename Get, typename Set> void replace(const QString &key, Get get, Set set) const
    {
        if (get().isEmpty())
            return;
        const QString text = value(key);
        if (!text.isEmpty())
            set(text);
    }

    template <typename Set> void replaceItems(const QString &name, int count, Set set) const
    {
        for (int i = 0; i < count; ++i) {
            const QString text = value(name + ".Item" + QString::number(i));
            if (!text.isEmpty())
                set(i, text);
        }
    }

    void translate(QObject *object) const;

private:
    std::unordered_map<std::string, std::string> values_;
};

// A tab page is the child of the stacked widget inside a QTabWidget.
QTabWidget *tabWidgetOf(QWidget *page)
{
    auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
    return stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
}

void FormTranslator::translate(QObject *object) const
{
    const QString name = object->objectName();
    if (auto *action = qobject_cast<QAction *>(object)) {
        // A shortcut shown after a tab is a key's name, not a caption: it stays.
        replace(
            name, [&] { return action->text(); },
            [&](const QString &t) {
                const qsizetype tab = action->text().indexOf('\t');
                action->setText(tab < 0 || t.contains('\t') ? t : t + action->text().mid(tab));
            });
        replace(
            name + ".Hint", [&] { return action->statusTip(); },
            [&](const QString &t) {
                action->setStatusTip(t);
                if (!action->toolTip().isEmpty())
                    action->setToolTip(t);
            });
    } else if (auto *menu = qobject_cast<QMenu *>(object)) {
        // A named submenu stands for the menu item that opens it.
        QAction *item = menu->menuAction();
        replace(
            name, [&] { return item->text(); }, [&](const QString &t) { menu->setTitle(t); });
        replace(
            name + ".Hint", [&] { return item->statusTip(); },
            [&](const QString &t) { item->setStatusTip(t); });
    } else if (auto *group = qobject_cast<TRadioGroup *>(object)) {
        replace(
            name, [&] { return group->title(); }, [&](const QString &t) { group->setTitle(t); });
        replaceItems(name, group->itemCount(), [&](int i, const QString &t) { group->setItemText(i, t); });
    } else if (auto *label = qobject_cast<QLabel *>(object)) {
        replace(
            name, [&] { return label->text(); }, [&](const QString &t) { label->setText(t); });
    } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        replace(
            name, [&] { return button->text(); }, [&](const QString &t) { button->setText(t); });
    } else if (auto *box = qobject_cast<QGroupBox *>(object)) {
        replace(
            name, [&] { return box->title(); }, [&](const QString &t) { box->setTitle(t); });
    } else if (auto *edit = qobject_cast<QLineEdit *>(object)) {
        replace(
            name, [&] { return edit->text(); }, [&](const QString &t) { edit->setText(t); });
    } else if (auto *combo = qobject_cast<QComboBox *>(object)) {
        replaceItems(name, combo->count(), [&](int i, const QString &t) { combo->setItemText(i, t); });
    } else if (auto *list = qobject_cast<QListWidget *>(object)) {
        replaceItems(name, list->count(), [&](int i, const QString &t) { list->item(i)->setText(t); });
    } else if (auto *view = qobject_cast<QTreeWidget *>(object)) {
        QTreeWidgetItem *header = view->headerItem();
        for (int i = 0; i < view->columnCount(); ++i) {
            const QString text = value(name + ".Col" + QString::number(i));
            if (!text.isEmpty())
                header->setText(i, text);
        }
        replaceItems(name, view->topLevelItemCount(),
                     [&](int i, const QString &t) { view->topLevelItem(i)->setText(0, t); });
    } else if (auto *dialog = qobject_cast<FileDialogOptions *>(object)) {
        replace(
            name, [&] { return dialog->title; }, [&](const QString &t) { dialog->title = t; });
        replace(
            name + ".Filter", [&] { return dialog->filter; }, [&](const QString &t) { dialog->filter = t; });
    } else if (auto *widget = qobject_cast<QWidget *>(object)) {
        if (QTabWidget *tabs = tabWidgetOf(widget)) {
            const int index = tabs->indexOf(widget);
            replace(
                name, [&] { return tabs->tabText(index); },
                [&](const QString &t) { tabs->setTabText(index, t); });
        }
    }
}

void applyFont(QWidget *form, const platform::IniFile &file)
{
    const QFont hint = QToolTip::font();
    QFont font = form->font();
    const std::string name = file.readString("Font", "FontName");
    font.setFamily(name.empty() ? hint.family() : QString::fromStdString(name));
    const int size = file.readInteger("Font", "FontSize", hint.pointSize());
    if (size > 0 && size <= 200)
        font.setPointSize(size);
    else if (hint.pointSize() > 0)
        font.setPointSize(hint.pointSize());
    form->setFont(font);
}

// The form's own components in creation order. Another window parented to this one (a dialog
// it owns) has its own section and is translated on its own; menus are part of the form.
void collectComponents(QObject *parent, QList<QObject *> &components)
{
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        const bool otherWindow = widget && widget->isWindow() && !qobject_cast<QMenu *>(widget);
        if (otherWindow)
            continue;
        components << child;
        collectComponents(child, components);
    }
}

} // namespace

bool TranslateForm(QWidget *form)
{
    if (!form)
        return false;
    try {
        const auto file = OpenLanguageFile();
        if (!file->usable()) {
            WriteLog("Language file cannot be read: " + file->path(), true);
            return false;
        }
        applyFont(form, *file);
        const FormTranslator translator(*file, form->objectName());
        translator.replace(
            form->objectName(), [] { return QStringLiteral("x"); },
            [&](const QString &t) { form->setWindowTitle(t); });
        QList<QObject *> components;
        collectComponents(form, components);
        for (QObject *child : components) {
            // Qt names its own inner parts "qt_..."; they are not ours to translate.
            if (child->objectName().isEmpty() || child->objectName().startsWith("qt_"))
                continue;
            translator.translate(child);
        }
        return true;
    } catch (const std::exception &e) {
        LogException("TranslateForm", e);
        return false;
    }
}

} // namespace ferlio
