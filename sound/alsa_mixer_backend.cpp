/*
 * Gives mixer access through ALSA's simple mixer API on one named card, presented as device 0.
 * findControl picks an element for a line and records its name, side and range; readRaw and
 * writeRaw later find that element again by name and index and read or set it. Mute controls are
 * switches handled inverted, so raw 1 means muted. Reading also works while closed, through a
 * short-lived mixer, while finding and writing need the open one.
 */
#include "sound/alsa_mixer_backend.h"

#include <alsa/asoundlib.h>

#include <QLoggingCategory>
#include <cstdarg>
#include <cstdio>

Q_LOGGING_CATEGORY(lcMixer, "belvane.mixer")

namespace belvane {

namespace {

// Element names by line; the microphone falls back to the capture element.
constexpr const char* kElementNames[7][2] = {
    {"Master", nullptr}, {"Line", nullptr}, {"Mic", "Capture"}, {"Synth", nullptr},
    {"CD", nullptr},     {"PCM", nullptr},  {"Aux", nullptr},
};

snd_mixer_elem_t* findElement(snd_mixer_t* mixer, const char* name, unsigned index) {
  snd_mixer_selem_id_t* id = nullptr;
  // The id is allocated on the stack and lives until this function returns.
  snd_mixer_selem_id_alloca(&id);
  snd_mixer_selem_id_set_name(id, name);
  snd_mixer_selem_id_set_index(id, index);
  return snd_mixer_find_selem(mixer, id);
}

// Fills `control` when `element` has the control asked for.
bool describe(snd_mixer_elem_t* element, MixerControlType type, bool capture,
              MixerControl* control) {
  // Fields are written even when the element lacks the control; findControl passes a scratch copy,
  // so its caller's control is filled only on success.
  control->type = type;
  control->capture = capture;
  if (type == MixerControlType::Mute) {
    // A switch gets the range 0..1, so that it reads like a two-step volume.
    control->minimum = 0;
    control->maximum = 1;
    return capture ? snd_mixer_selem_has_capture_switch(element)
                   : snd_mixer_selem_has_playback_switch(element);
  }
  if (capture) {
    return snd_mixer_selem_has_capture_volume(element) &&
           snd_mixer_selem_get_capture_volume_range(element, &control->minimum,
                                                    &control->maximum) == 0;
  }
  return snd_mixer_selem_has_playback_volume(element) &&
         snd_mixer_selem_get_playback_volume_range(element, &control->minimum, &control->maximum) ==
             0;
}

// alsa-lib writes its complaints to stderr; on a machine without a card each
// switch would add a screenful. They go to our debug log instead.
void logAlsaError(const char* file, int line, const char* function, int error, const char* format,
                  ...) {
  // Longer messages are cut to 511 characters.
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  qCDebug(lcMixer) << file << line << function << text << (error ? snd_strerror(error) : "");
}

}  // namespace

void AlsaMixerBackend::MixerClose::operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }

AlsaMixerBackend::AlsaMixerBackend(std::string card) : m_card(std::move(card)) {
  // The handler is process-wide, so it applies to every alsa-lib call in the program from here on.
  snd_lib_error_set_handler(&logAlsaError);
}

AlsaMixerBackend::~AlsaMixerBackend() = default;

AlsaMixerBackend::MixerPtr AlsaMixerBackend::openCard() const {
  snd_mixer_t* raw = nullptr;
  int error = snd_mixer_open(&raw, 0);
  if (error < 0) {
    qCDebug(lcMixer) << "no mixer:" << snd_strerror(error);
    return nullptr;
  }
  // Owned from here, so that a failure in attach, register or load closes it on return.
  MixerPtr mixer(raw);
  if ((error = snd_mixer_attach(raw, m_card.c_str())) < 0 ||
      (error = snd_mixer_selem_register(raw, nullptr, nullptr)) < 0 ||
      (error = snd_mixer_load(raw)) < 0) {
    // A machine without a sound card is normal: nothing to tell the user.
    qCDebug(lcMixer) << "mixer" << m_card.c_str() << "does not open:" << snd_strerror(error);
    return nullptr;
  }
  return mixer;
}

// When closed, a probe mixer is opened and dropped at once, only to see whether the card opens.
int AlsaMixerBackend::deviceCount() { return m_mixer || openCard() ? 1 : 0; }

bool AlsaMixerBackend::open(int device) {
  if (device != 0) return false;
  // Replaces any mixer already open, closing the old one.
  m_mixer = openCard();
  return m_mixer != nullptr;
}

bool AlsaMixerBackend::close() {
  const bool wasOpen = m_mixer != nullptr;
  m_mixer.reset();
  return wasOpen;
}

bool AlsaMixerBackend::findControl(MixerLine line, MixerControlType type, MixerControl* control) {
  if (!m_mixer) return false;
  for (const char* name : kElementNames[static_cast<int>(line)]) {
    if (!name) break;
    snd_mixer_elem_t* element = findElement(m_mixer.get(), name, 0);
    if (!element) continue;
    MixerControl found;
    found.element = name;
    // The microphone uses the capture side for mute, and for volume when the element has a capture
    // volume; every other case is playback. When Mic offers neither, the Capture element is tried
    // next.
    const bool capture =
        line == MixerLine::Microphone &&
        (type == MixerControlType::Mute || snd_mixer_selem_has_capture_volume(element));
    if (describe(element, type, capture, &found)) {
      *control = found;
      return true;
    }
  }
  return false;
}

std::optional<long> AlsaMixerBackend::readRaw(const MixerControl& control) {
  // Read through a mixer of its own when closed: its values are fresh, while
  // an open mixer's are as of its load.
  MixerPtr temporary = m_mixer ? nullptr : openCard();
  snd_mixer_t* mixer = m_mixer ? m_mixer.get() : temporary.get();
  if (!mixer) return std::nullopt;
  snd_mixer_elem_t* element = findElement(mixer, control.element.c_str(), control.index);
  if (!element) return std::nullopt;
  // Only the front-left channel is read, and it is taken as the value of the whole control.
  constexpr auto channel = SND_MIXER_SCHN_FRONT_LEFT;
  int error = 0;
  if (control.type == MixerControlType::Mute) {
    int on = 1;
    error = control.capture ? snd_mixer_selem_get_capture_switch(element, channel, &on)
                            : snd_mixer_selem_get_playback_switch(element, channel, &on);
    // A switch that is on lets sound through, so on reads as 0 (not muted) and off as 1.
    if (error == 0) return on ? 0 : 1;
  } else {
    long value = 0;
    error = control.capture ? snd_mixer_selem_get_capture_volume(element, channel, &value)
                            : snd_mixer_selem_get_playback_volume(element, channel, &value);
    if (error == 0) return value;
  }
  qCWarning(lcMixer) << "cannot read" << control.element.c_str() << ":" << snd_strerror(error);
  return std::nullopt;
}

bool AlsaMixerBackend::writeRaw(const MixerControl& control, long raw) {
  // Unlike readRaw, writing needs the open mixer.
  if (!m_mixer) return false;
  snd_mixer_elem_t* element = findElement(m_mixer.get(), control.element.c_str(), control.index);
  if (!element) return false;
  int error = 0;
  if (control.type == MixerControlType::Mute) {
    const int on = raw == 0 ? 1 : 0;
    error = control.capture ? snd_mixer_selem_set_capture_switch_all(element, on)
                            : snd_mixer_selem_set_playback_switch_all(element, on);
  } else {
    // The raw value goes to every channel as given; its range is the one findControl recorded.
    error = control.capture ? snd_mixer_selem_set_capture_volume_all(element, raw)
                            : snd_mixer_selem_set_playback_volume_all(element, raw);
  }
  if (error < 0) {
    qCWarning(lcMixer) << "cannot set" << control.element.c_str() << ":" << snd_strerror(error);
    return false;
  }
  return true;
}

}  // namespace belvane
