#pragma once

// Applies the current language file to one window. The window's objectName is the section; its
// named children are the keys (see the language file format): actions (menu items) and named
// submenus (the item that opens them) with ".Hint" for their status tip, labels, buttons, group
// boxes, tab pages, line edits, combo boxes and list widgets (".Item<i>"), TRadioGroup, tree
// widgets used as list views (".Col<i>", ".Item<i>") and FileDialogOptions (title, ".Filter"). An
// empty design-time text is never filled and an empty value never blanks a text. Main thread only.

class QWidget;

namespace ferlio {

// Windows parented to the form are left to their own TranslateForm call. Returns false for no
// window, for a language file that cannot be read (binary, too large), or when an error stopped
// it (texts already set stay), with a log line; true otherwise, also when there is no language file.
bool TranslateForm(QWidget *form);

} // namespace ferlio
