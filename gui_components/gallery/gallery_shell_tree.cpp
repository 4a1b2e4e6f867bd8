// Gallery page of the shell tree: checked, partly checked, unchecked and no-longer-checkable
// items, a linked folder with its overlay, on a folder made for the picture.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "gui_components/gallery/gallery.h"
#include "gui_components/shell_tree/shell_tree_ctrl.h"

namespace vaulder_gui::gallery {

void ShellTreeShots() {
  QTemporaryDir dir;
  if (!dir.isValid()) return;
  const QString root = dir.path();
  for (const char* file :
       {"Data/Projects/plan.odt", "Data/Projects/budget.ods", "Data/Projects/Drafts/draft.txt",
        "Data/Photos/beach.png", "Data/notes.txt", "Data/gone.txt", "home/Documents/letter.odt",
        "home/todo.txt"}) {
    const QString path = root + QLatin1Char('/') + QLatin1String(file);
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) out.write("x");
  }
  QFile::link(root + "/Data/Photos", root + "/Data/Photos link");

  CShellTreeCtrl tree;
  tree.setWindowTitle("Vaulder - Backup Job");
  tree.resize(300, 380);
  tree.PopulateRoots({{{root + "/Data", "Data"}}, root + "/home"});
  tree.SetCheckedPaths({root + "/Data/Projects/Drafts", root + "/home/Documents"},
                       {root + "/Data/Projects/plan.odt", root + "/Data/gone.txt"});
  QFile::remove(root + "/Data/gone.txt");
  QStringList folders, files;
  tree.GetCheckedPaths(folders, files);  // the gone file becomes not checkable
  tree.expandAll();
  tree.show();
  Save(&tree, "shell_tree_states.png");
}

}  // namespace vaulder_gui::gallery
