/*
 * Keeps one music player running across scenes. Update does the looping: whenever the enabled
 * player falls silent, it starts songs[currentSong] again, so a song repeats until changeMusic
 * moves the index.
 */
#include "shell/MusicManager.h"

#include "platform/core/SingleInstance.h"

namespace tb {

// ---- music ----

void MusicManager::Awake() {
    if (!WakeSingleInstance(instance, this)) return;
    // The music switch silences this player.
    if (auto* p = player()) p->group = AudioGroup::Music;
}

void MusicManager::Start() {
    if (instance == this) Engine::Current().DontDestroyOnLoad(gameObject());
}

void MusicManager::OnDestroy() { ReleaseSingleInstance(instance, this); }

AudioSource* MusicManager::player() const { return gameObject()->GetComponent<AudioSource>(); }

void MusicManager::Update() {
    if (instance != this || songs.empty()) return;
    AudioSource* p = player();
    if (!p || !p->isActiveAndEnabled() || p->isPlaying()) return;
    // Brings an outside index back into the list: with three songs, 5 becomes 2 and a negative
    // remainder becomes 0.
    currentSong = currentSong % static_cast<int32_t>(songs.size());
    if (currentSong < 0) currentSong = 0;
    p->clip = songs[currentSong];
    p->Play();
}

void MusicManager::pauseMusic() {
    // Disabling the player also makes Update leave it alone; a mere stop would be restarted there.
    if (auto* p = player()) p->SetEnabled(false);
}

void MusicManager::resumeMusic() {
    if (auto* p = player()) p->SetEnabled(true);
}

void MusicManager::changeMusic() {
    AudioSource* p = player();
    if (!p || songs.empty()) return;
    p->Stop();
    currentSong = currentSong >= static_cast<int32_t>(songs.size()) - 1 ? 0 : currentSong + 1;
    p->clip = songs[currentSong];
    p->Play();
}

void MusicManager::StopWatchSound() {
    AudioSource* p = player();
    if (!p || songs.size() < 2) return;
    // currentSong is left unchanged, so when this clip ends Update returns to the song it names.
    p->clip = songs[1];
    p->Play();
}

void MusicManager::backgroundSound() {
    AudioSource* p = player();
    if (!p || songs.empty()) return;
    p->clip = songs[0];
    p->Play();
}

}  // namespace tb
