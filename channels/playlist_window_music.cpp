// The playlist window's music list as other windows play it: each operation changes the list's
// model and shows the change.

#include "channels/playlist_window.h"

namespace ferlio {

int TfrmPlayList::TopNodeCount() const
{
    // rowCount without a parent index counts just the root's children, so channels nested inside
    // groups are left out.
    return rtvRadio->model()->rowCount();
}

bool TfrmPlayList::OpenMusicFiles()
{
    return lstMusic->OpenMusicFiles();
}

// Clear comes first so that index 0 falls on what was just added instead of an older entry.
// SelectMusic also runs the Refresh that shows the new list.
void TfrmPlayList::OpenMusicFolder(const std::string &folder)
{
    MusicList &music = lstMusic->Model();
    music.Clear();
    music.AddMusicFile(folder, -1);
    SelectMusic(0);
}

int TfrmPlayList::ReplaceMusicFiles(const std::vector<std::string> &files)
{
    SetTreeVisible(false);
    MusicList &music = lstMusic->Model();
    music.ReplaceWith(files);
    lstMusic->Refresh();
    // Read back from the model after the swap, not taken from files.size().
    return music.count();
}

int TfrmPlayList::MusicCount() const
{
    return lstMusic->Model().count();
}

int TfrmPlayList::MusicIndex() const
{
    return lstMusic->Model().GetMusicIndex();
}

void TfrmPlayList::SelectMusic(int index)
{
    // The index is handed on as given; no range check happens here.
    lstMusic->Model().SetMusicIndex(index);
    lstMusic->Refresh();
}

std::string TfrmPlayList::CurrentMusic() const
{
    return lstMusic->GetCurrentMusic();
}

void TfrmPlayList::StepMusic(int mode)
{
    lstMusic->StepMusic(mode);
}

void TfrmPlayList::LoadMusicList(int index)
{
    lstMusic->LoadMusicList(index);
}

void TfrmPlayList::SaveMusicList()
{
    lstMusic->SaveMusicList();
}

} // namespace ferlio
