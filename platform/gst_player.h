#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "core/player.h"
#include "platform/gst_decoded_ahead.h"
#include "platform/gst_output_devices.h"
#include "platform/gst_support.h"

typedef struct _GstBus GstBus;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace belvane {

/// Plays sound files and .m3u playlists with GStreamer's playbin.
///
/// A playlist is one file to the owner: its entries play in turn, an entry
/// that fails is skipped, and one endOfFile() follows the last entry;
/// playbackError() names the playlist when none of its entries could be played.
/// When there is no real audio output, noAudioOutput() is emitted once per
/// setFileName(); if the output merely fell back to a silent sink the file
/// still plays to its end, so that timing continues, while an output that
/// cannot be opened at all also ends the file with playbackError(). Every
/// file looks for the real output afresh, so that one that appears (a sound
/// server started after the program) is used from the next file on, and
/// audioOutputBack() says so once.
/// The output device chosen in the program folder (followOutputDeviceChoice())
/// is looked for as each file starts: a file whose device is missing plays on
/// the default output and says so with playingOnDefaultOutput(); the next file
/// uses the device again once it is back.
/// After the end or an error, fileName() still names the file.
class GstPlayer final : public Player {
  Q_OBJECT
 public:
  /// `audioSink` is a gst-launch description of the sound output (for
  /// instance "wavenc ! filesink location=out.wav"); empty means the
  /// system's default output (autoaudiosink).
  explicit GstPlayer(const QString& audioSink = {}, QObject* parent = nullptr);
  ~GstPlayer() override;

  /// How MIDI files are synthesised.
  static constexpr char kGeneralMidiSoundFont[] = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  static constexpr double kMidiGain = 0.6;

  void setFileName(const QString& path) override;
  QString fileName() const override { return m_fileName; }
  /// Decodes `path` ahead into a bounded queue, so that setFileName() of the
  /// same path only has to open the output. Of a playlist, its first entry is
  /// decoded ahead.
  void prepare(const QString& path) override;

  /// How long a file may take to start playing before it is started once
  /// more, and then given up as unplayable, so that a stalled GStreamer can
  /// never hold up the owner for good.
  void setStartTimeout(std::chrono::milliseconds timeout) { m_startWatchdog.setInterval(timeout); }
  static constexpr std::chrono::milliseconds kDefaultStartTimeout{5000};
  static constexpr int kStartAttempts = 2;

  /// Plays each file from now on through the output device chosen in
  /// `programFolder` (its kOutputDeviceFile), read afresh as each file starts
  /// so that a new choice needs nothing more. Until this is called, and
  /// whenever an `audioSink` was given at construction, no choice is read.
  void followOutputDeviceChoice(const QString& programFolder) { m_choiceFolder = programFolder; }

 private:
  struct Started {
    bool ok = false;
    QString error;
    bool outputFailed = false;
  };

  static int onBusMessage(GstBus* bus, GstMessage* message, void* self);
  static void onElementSetup(GstElement* playbin, GstElement* element, void* self);

  void handleBusMessage(GstMessage* message);
  void onStartStalled();
  void configureElement(GstElement* element) const;
  void playFrom(int index);
  Started startEntry(const QString& path);
  bool continueAfterFailure(const QString& error, bool outputFailed);
  void reportNoAudioOutput(const QString& message);
  void noteEntryHeard();
  void stopPipeline();
  void deliver(std::function<void()> emitSignal);

  bool startDecodedAhead(const QString& absolutePath);
  QString chooseOutputDevice();
  void setPlaybinOutput(const QString& device);

  QString m_audioSink;
  QString m_choiceFolder;
  QString m_device;         // the device the current file plays on; empty: the default
  QString m_playbinDevice;  // the device the playbin's output is set to
  QString m_missingDevice;  // the chosen device, when it was missing at the last look
  gst::ElementPtr m_playbin;
  std::unique_ptr<GstDecodedAhead> m_ahead;         // the next file, decoding
  std::unique_ptr<GstDecodedAhead> m_playingAhead;  // the file playing from it
  unsigned long m_elementSetupHandler = 0;
  QString m_setupError;

  QString m_fileName;
  bool m_isPlaylist = false;
  QStringList m_entries;
  int m_entryIndex = 0;
  int m_startAttempt = 0;
  QTimer m_startWatchdog;
  bool m_anyEntryPlayed = false;
  QString m_lastEntryError;
  bool m_noOutputReported = false;
  bool m_entryOnSilence = false;  // the entry playing went to no real output
  bool m_outputMissing = false;   // noAudioOutput() was the last word on the output

  // Counts setFileName() calls, so that a signal queued for a file that has
  // since been replaced or stopped is dropped.
  quint64 m_generation = 0;
};

}  // namespace belvane
