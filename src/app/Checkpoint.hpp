#pragma once
// Checkpoints: while the player runs, the statistics, the song history, the play counts and the
// favourites are written every five minutes and soon after each favourite change, so that a
// crash or a power loss loses at most five minutes of them. The exit save is not affected.
//
// Threads: the snapshot is taken on the user-interface thread (a consistent copy of the four
// records); the files are written by a worker of the App's registry, each through the atomic
// writer. A file is written only when the exit save would write it at that moment, so a
// checkpoint never replaces a file that this run did not read.

#include <cstdint>
#include <mutex>

namespace tr {

struct App;

inline constexpr int64_t kCheckpointPeriodSeconds = 300;

struct CheckpointState {
    // User-interface thread only.
    bool timing = false;               // the period is counted (from the first tick on)
    int64_t lastTicks = 0;             // statistics clock at the last checkpoint
    uint64_t favoriteEditsWritten = 0; // LibraryState::favoriteEdits at the last checkpoint
    uint64_t started = 0;              // checkpoints handed to workers so far

    // Protects the two values below. A writer holds it for each file it writes; the exit holds
    // it once to close the checkpoints, so that no older snapshot lands after the exit save.
    std::mutex writeMutex;
    bool closed = false;
    uint64_t newestWritten = 0; // number of the newest checkpoint a writer has begun
};

// Timer 1's duty: starts a checkpoint when five minutes passed since the last one or the
// favourites changed since. Cheap when nothing is due. User-interface thread.
void checkpointTick(App& app);

// Takes the snapshot now and writes it on a worker. User-interface thread.
void startCheckpoint(App& app);

// Called first by the exit save: no checkpoint writes anything from here on. A write in
// progress finishes its current file first. User-interface thread.
void closeCheckpoints(App& app);

} // namespace tr
