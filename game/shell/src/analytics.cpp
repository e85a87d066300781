/*
 * Passes game events to registered analytics providers and contains the provider that sends them
 * to the engine's analytics service. An event method first offers itself to Buffer; until start-up
 * has ended the call is kept as a closure, and afterwards Forward hands each provider its own copy
 * of the extra parameters. Init starts the providers, waits until every start has succeeded or
 * failed, then opens the gate and replays what was kept. RuntimeAnalytics fills in missing
 * standard parameters, adds the user id and sends the result as one custom event. The manager's
 * state belongs to the current runtime.
 */
#include "game/shell/analytics.h"

#include <array>
#include <cstdio>
#include <random>

#include "engine/core/log.h"
#include "engine/services/analytics.h"
#include "game/shell/preferences.h"
#include "internal.h"

namespace Tessarin::Mobile {

using engine::services::Task;
using engine::services::TaskSource;

namespace {

// One runtime's analytics: its providers, whether they are initialised, the events held until
// they are, and the log switch.
struct ManagerState {
  // Kept unique by ProviderKey(): RegisterProvider refuses a second provider with a key that is
  // already present.
  std::vector<std::shared_ptr<IAnalyticsProvider>> providers;
  // Becomes true once, when every provider's start has ended, whether it succeeded or failed.
  bool inited = false;
  // Each entry calls its public event method again with the arguments it captured, in the order
  // the events arrived.
  std::vector<std::function<void()>> buffered;
  bool showLogs = false;
};

// Looked up on each call instead of being held in a static, so the manager follows whichever
// runtime is current.
ManagerState& State() { return detail::CurrentState<ManagerState>("AnalyticsManager"); }

// Rethrowing is the only standard way to look inside an exception_ptr. The pointer must not be
// null, so call this only for a task that reports IsFailed().
std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // Reached when something not derived from std::exception was thrown, which carries no text to
    // read.
    return "unknown error";
  }
}

// Tells a consent answer from a real failure by the type of the exception. As with ErrorText, the
// pointer must not be null.
bool IsConsentError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const engine::services::ConsentCheckError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Lets the caller's extra parameters win over the standard ones: if the extras already hold 7
// under the level key, LevelStarted for level 3 leaves the 7 in place. p must be a JSON object,
// which Forward guarantees for the copies it hands out.
void PutIfAbsent(AnalyticsParameters& p, std::string_view key, AnalyticsParameters value) {
  const std::string k(key);
  if (!p.contains(k)) p[k] = std::move(value);
}

}  // namespace

bool AnalyticsManager::ShowLogs() { return State().showLogs; }
void AnalyticsManager::SetShowLogs(bool showLogs) { State().showLogs = showLogs; }

// Strings are returned bare because dump() would put them in quotes. Booleans are written "True"
// and "False" where dump() would give lower case, and null becomes empty text. Everything else
// keeps its JSON form, so 3 gives "3".
std::string FormatAnalyticsValue(const AnalyticsParameters& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  if (value.is_null()) return "";
  return value.dump();
}

// Builds a random UUID in its 36-character text form: 32 hex digits and 4 dashes. It is not stored
// here; Init saves it as the user id.
std::string NewUserId() {
  std::random_device device;
  // Eight draws from the device are mixed into the seed, so the 64-bit generator does not start
  // from a single 32-bit value.
  std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
  std::mt19937_64 generator(seed);
  std::array<std::uint8_t, 16> bytes{};
  // Two 64-bit draws fill the 16 bytes, lowest byte first: the first draw gives bytes 0 to 7 and
  // the second bytes 8 to 15.
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t bits = generator();
    for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(bits >> (8 * j));
  }
  // Only the marker bits are replaced and the rest stay random: 0xAB in byte 6 becomes 0x4B, and
  // 0xFF in byte 8 becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string text;
  text.reserve(36);
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes go before these byte indexes, which gives groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

// Silent unless the log switch is on. Provider start failures in Init go to the error log
// directly, so they show regardless of the switch.
void AnalyticsManager::Log(std::string_view message) {
  if (State().showLogs) engine::Log::Info(engine::Str("[Tessarin] Analytics: ", message));
}

// Returns true when the event was kept, and the caller must then return without forwarding it.
// Replay calls the same event method again, which gets false here because inited is set by then,
// and so runs to its end. The closure must own its arguments, since references to the caller's
// strings would be gone by replay time.
bool AnalyticsManager::Buffer(std::function<void()> replay) {
  if (State().inited) return false;
  State().buffered.push_back(std::move(replay));
  return true;
}

// Calls every provider before it returns, which is why the event methods can pass lambdas that
// capture their arguments by reference.
void AnalyticsManager::Forward(const AnalyticsParametersPtr& extraParameters,
                               const std::function<void(IAnalyticsProvider&, AnalyticsParameters&)>& call) {
  // Null or non-object extras become an empty object, so providers can add keys without checking.
  // The content is read here and not when the event was buffered; until now only the pointer was
  // held.
  const AnalyticsParameters source =
      extraParameters && extraParameters->is_object() ? *extraParameters : AnalyticsParameters::object();
  // A provider may register or remove providers from inside an event; walk a copy.
  const auto providers = State().providers;
  for (const auto& provider : providers) {
    // A fresh copy per provider keeps the keys one of them adds out of what the next one receives.
    AnalyticsParameters copy = source;
    call(*provider, copy);
  }
}

// A null provider or a key already in the list is ignored, so the first registration wins. Before
// start-up has ended the provider is only listed; afterwards it is also started here, because Init
// has already made its round.
void AnalyticsManager::RegisterProvider(std::shared_ptr<IAnalyticsProvider> newProvider) {
  if (!newProvider) return;
  // Read before newProvider is moved into the list, since the log line below still needs the key.
  const std::string key = newProvider->ProviderKey();
  for (const auto& p : State().providers)
    if (p->ProviderKey() == key) return;
  if (State().inited) {
    // The returned task is not waited for, so events reach the provider as soon as it is listed. A
    // standard exception thrown by the call itself is logged, and the provider is still added.
    try {
      (void)newProvider->Init();
    } catch (const std::exception& e) {
      Log(engine::Str("Error on init of new provider:\n ", e.what()));
    }
  }
  State().providers.push_back(std::move(newProvider));
  Log(engine::Str("Provider registered (", key, ")"));
}

// Matches by key and not by address, so another object with the same key also removes the
// registered one. An unknown key changes nothing.
void AnalyticsManager::UnregisterProvider(const IAnalyticsProvider& providerToRemove) {
  // Copied up front because erasing may destroy the very object that providerToRemove refers to.
  const std::string key = providerToRemove.ProviderKey();
  auto& list = State().providers;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->ProviderKey() != key) continue;
    list.erase(it);
    Log(engine::Str("Provider removed (", key, ")"));
    // Must leave the loop here: erase has invalidated the iterator, and keys are unique, so there
    // is no second match to find.
    return;
  }
}

void AnalyticsManager::Init() {
  // Comes before the providers start, because RuntimeAnalytics::Init passes this id to the
  // backend. An id that is already stored is kept.
  if (PlayerPrefsHandler::UserId().empty()) PlayerPrefsHandler::SetUserId(NewUserId());

  std::vector<Task> tasks;
  // Walks a copy, so a provider that changes the list from inside its Init() does not disturb the
  // loop.
  const auto providers = State().providers;
  for (const auto& provider : providers) {
    Task task;
    try {
      task = provider->Init();
    } catch (...) {
      // A throw from the call itself is turned into a failed task, so it is reported and joined in
      // the same way as a failure that arrives later.
      task = Task::FromError(std::current_exception());
    }
    // One provider that cannot start must not keep the others (and the buffered events)
    // waiting for the rest of the run: it is named, and the rest goes on.
    const std::string key = provider->ProviderKey();
    // The key is captured by value, so the message does not depend on the provider still being
    // alive when its task ends.
    task.OnCompleted([key](const Task& t) {
      if (t.IsFailed())
        engine::Log::Error(engine::Str("[Tessarin] Analytics: provider ", key,
                                       " failed to initialise: ", ErrorText(t.Error())));
    });
    tasks.push_back(task);
  }

  // Each failure was reported above; the join only waits for every task to end. It ends the
  // start-up of this runtime's analytics, not of whichever runtime is current when it does.
  std::weak_ptr<ManagerState> state;
  // A weak pointer lets the runtime be destroyed while providers are still starting; the
  // completion below then finds nothing and does nothing. Without a current runtime it stays
  // empty, with the same effect.
  if (engine::Runtime* rt = engine::Runtime::Current()) state = rt->Services().Shared<ManagerState>();
  engine::services::WhenAll(tasks).OnCompleted([state](const Task&) {
    const std::shared_ptr<ManagerState> s = state.lock();
    if (!s) return;
    // Must be set before the replay loop: with the flag still false each replayed event would be
    // buffered again instead of forwarded.
    s->inited = true;
    // Iterates over a copy, because a replayed event runs provider code that may call back into
    // the manager.
    const auto buffered = s->buffered;
    for (const auto& replay : buffered) replay();
  });
}

bool AnalyticsManager::IsInitialized() { return State().inited; }
std::size_t AnalyticsManager::ProviderCount() { return State().providers.size(); }
std::size_t AnalyticsManager::BufferedCount() { return State().buffered.size(); }

void AnalyticsManager::GameLoaded(AnalyticsParametersPtr extraParameters) {
  // The pattern of all the event methods: keep the call and leave, or log and forward. The log
  // line comes after the gate, so a buffered event is logged when it is replayed and not when it
  // was raised.
  if (Buffer([extraParameters] { GameLoaded(extraParameters); })) return;
  Log("GameLoaded Event fired");
  Forward(extraParameters, [](IAnalyticsProvider& p, AnalyticsParameters& e) { p.GameLoaded(e); });
}

void AnalyticsManager::OpenedFromNotification(AnalyticsParametersPtr extraParameters) {
  if (Buffer([extraParameters] { OpenedFromNotification(extraParameters); })) return;
  Log("OpenedFromNotification Event fired");
  Forward(extraParameters, [](IAnalyticsProvider& p, AnalyticsParameters& e) { p.OpenedFromNotification(e); });
}

void AnalyticsManager::OnNotification(const std::string& notificationId, AnalyticsParametersPtr extraParameters) {
  if (Buffer([notificationId, extraParameters] { OnNotification(notificationId, extraParameters); })) return;
  Log(engine::Str("OnNotification Event fired (", notificationId, ")"));
  Forward(extraParameters,
          [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.OnNotification(notificationId, e); });
}

void AnalyticsManager::ChangedSettings(const std::string& settingType, const AnalyticsParameters& settingValue,
                                       AnalyticsParametersPtr extraParameters) {
  // settingValue is copied into the closure, so a replayed event reports the value from the moment
  // of the change, even if the setting has changed again since.
  if (Buffer([settingType, settingValue, extraParameters] {
        ChangedSettings(settingType, settingValue, extraParameters);
      }))
    return;
  Log(engine::Str("ChangedSettings Event fired (", settingType, ": ", FormatAnalyticsValue(settingValue), ")"));
  Forward(extraParameters,
          [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.ChangedSettings(settingType, settingValue, e); });
}

// These three read the stored preference themselves, so call them after the new value has been
// saved; called earlier they would report the old one.
void AnalyticsManager::ChangedHaptics() { ChangedSettings("Haptics", PlayerPrefsHandler::Haptics(), nullptr); }
void AnalyticsManager::ChangedSound() { ChangedSettings("Sound", PlayerPrefsHandler::Sound(), nullptr); }
void AnalyticsManager::ChangedNotification() {
  ChangedSettings("Notifications", PlayerPrefsHandler::Notifications(), nullptr);
}

void AnalyticsManager::LevelStarted(std::int32_t level, AnalyticsParametersPtr extraParameters) {
  if (Buffer([level, extraParameters] { LevelStarted(level, extraParameters); })) return;
  Log(engine::Str("LevelStarted Event fired (", level, ")"));
  Forward(extraParameters, [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.LevelStarted(level, e); });
}

void AnalyticsManager::LevelFailed(std::int32_t level, AnalyticsParametersPtr extraParameters) {
  if (Buffer([level, extraParameters] { LevelFailed(level, extraParameters); })) return;
  Log(engine::Str("LevelFailed Event fired (", level, ")"));
  Forward(extraParameters, [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.LevelFailed(level, e); });
}

void AnalyticsManager::LevelCompleted(std::int32_t level, AnalyticsParametersPtr extraParameters) {
  if (Buffer([level, extraParameters] { LevelCompleted(level, extraParameters); })) return;
  Log(engine::Str("LevelCompleted Event fired (", level, ")"));
  Forward(extraParameters, [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.LevelCompleted(level, e); });
}

void AnalyticsManager::StageStarted(std::int32_t level, std::int32_t stage, AnalyticsParametersPtr extraParameters) {
  // The plain integers are captured by value like the rest, so nothing in the closure refers to
  // this call's stack.
  if (Buffer([level, stage, extraParameters] { StageStarted(level, stage, extraParameters); })) return;
  Log(engine::Str("StageStarted Event fired (", level, ", ", stage, ")"));
  Forward(extraParameters, [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.StageStarted(level, stage, e); });
}

void AnalyticsManager::StageFailed(std::int32_t level, std::int32_t stage, AnalyticsParametersPtr extraParameters) {
  if (Buffer([level, stage, extraParameters] { StageFailed(level, stage, extraParameters); })) return;
  Log(engine::Str("StageFailed Event fired (", level, ", ", stage, ")"));
  Forward(extraParameters, [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.StageFailed(level, stage, e); });
}

void AnalyticsManager::StageCompleted(std::int32_t level, std::int32_t stage,
                                      AnalyticsParametersPtr extraParameters) {
  if (Buffer([level, stage, extraParameters] { StageCompleted(level, stage, extraParameters); })) return;
  Log(engine::Str("StageCompleted Event fired (", level, ", ", stage, ")"));
  Forward(extraParameters,
          [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.StageCompleted(level, stage, e); });
}

void AnalyticsManager::ChallengeCompleted(const std::string& challengeId, AnalyticsParametersPtr extraParameters) {
  if (Buffer([challengeId, extraParameters] { ChallengeCompleted(challengeId, extraParameters); })) return;
  Log(engine::Str("ChallengeCompleted Event fired (", challengeId, ")"));
  Forward(extraParameters,
          [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.ChallengeCompleted(challengeId, e); });
}

void AnalyticsManager::ItemBought(const std::string& itemId, AnalyticsParametersPtr extraParameters) {
  if (Buffer([itemId, extraParameters] { ItemBought(itemId, extraParameters); })) return;
  Forward(extraParameters, [&](IAnalyticsProvider& p, AnalyticsParameters& e) { p.ItemBought(itemId, e); });
}

// RuntimeAnalytics -------------------------------------------------------------------

Task RuntimeAnalytics::Init() {
  // Returns a task that ends after two steps in a row, service start and then consent check. The
  // manager holds events back until that task has ended.
  auto& backend = engine::services::AnalyticsService::Backend();
  // In any other state the service has already been started elsewhere, so this provider counts as
  // ready and does not start it a second time.
  if (backend.State() != engine::services::OnlineServicesState::Uninitialized) return Task::Completed();
  // Set before InitializeServices() so the id is already in place when the service starts.
  backend.SetExternalUserId(PlayerPrefsHandler::UserId());

  TaskSource done;
  // A refused consent is an answer, not a failure of this provider.
  auto finish = [done](const Task& t) mutable {
    if (t.IsFailed() && !IsConsentError(t.Error()))
      done.SetError(t.Error());
    else
      done.SetResult();
  };
  backend.InitializeServices().OnCompleted([finish](const Task& init) mutable {
    // Consents are asked for only after a successful start. On failure the task must still be
    // ended here, or the manager's join would wait for good.
    if (init.IsFailed()) {
      finish(init);
      return;
    }
    engine::services::AnalyticsService::Backend().CheckForRequiredConsents().OnCompleted(finish);
  });
  return done.GetTask();
}

// The prefix is added here alone, so callers pass the bare event name.
std::string RuntimeAnalytics::GetEventName(std::string_view eventName) {
  return std::string(EventPrefix) + std::string(eventName);
}

// Builds a new object and leaves data untouched. The user id goes in first and existing keys are
// skipped, so extras cannot replace it. Null or non-object data yields an object with just the id.
AnalyticsParameters RuntimeAnalytics::SetData(const AnalyticsParameters* data) {
  AnalyticsParameters out = AnalyticsParameters::object();
  out[std::string(EventParameter_CustomUserId)] = PlayerPrefsHandler::UserId();
  if (data != nullptr && data->is_object())
    for (const auto& [key, value] : data->items())
      if (!out.contains(key)) out[key] = value;
  return out;
}

// The single exit to the backend for this provider's events: prefix and user id are added here, so
// each event method only fills in its own parameters.
void RuntimeAnalytics::SendEvent(std::string_view eventName, const AnalyticsParameters& data) {
  engine::services::AnalyticsService::Backend().CustomData(GetEventName(eventName), SetData(&data));
}

void RuntimeAnalytics::GameLoaded(AnalyticsParameters& e) { SendEvent(EventName_GameStarted, e); }

void RuntimeAnalytics::ChangedSettings(const std::string& settingType, const AnalyticsParameters& settingValue,
                                       AnalyticsParameters& e) {
  // Type and value are checked separately, so extras may override one of them and still get the
  // other filled in.
  PutIfAbsent(e, EventParameter_SettingsType, settingType);
  PutIfAbsent(e, EventParameter_SettingsValue, settingValue);
  SendEvent(EventName_SettingsChanged, e);
}

void RuntimeAnalytics::OpenedFromNotification(AnalyticsParameters& e) {
  SendEvent(EventName_OpenedFromNotification, e);
}

void RuntimeAnalytics::OnNotification(const std::string& notificationId, AnalyticsParameters& e) {
  // The id travels as a parameter, while the event itself goes out under the notification-clicked
  // name.
  PutIfAbsent(e, EventParameter_NotificationId, notificationId);
  SendEvent(EventName_NotificationClicked, e);
}

void RuntimeAnalytics::LevelStarted(std::int32_t level, AnalyticsParameters& e) {
  PutIfAbsent(e, EventParameter_Level, level);
  SendEvent(EventName_LevelStarted, e);
}

void RuntimeAnalytics::LevelFailed(std::int32_t level, AnalyticsParameters& e) {
  PutIfAbsent(e, EventParameter_Level, level);
  SendEvent(EventName_LevelFailed, e);
}

void RuntimeAnalytics::LevelCompleted(std::int32_t level, AnalyticsParameters& e) {
  PutIfAbsent(e, EventParameter_Level, level);
  SendEvent(EventName_LevelCompleted, e);
}

void RuntimeAnalytics::StageStarted(std::int32_t level, std::int32_t stage, AnalyticsParameters& e) {
  // With extras that hold only a stage, that stage is kept and the level is still added from the
  // argument.
  PutIfAbsent(e, EventParameter_Level, level);
  PutIfAbsent(e, EventParameter_Stage, stage);
  SendEvent(EventName_StageStarted, e);
}

void RuntimeAnalytics::StageFailed(std::int32_t level, std::int32_t stage, AnalyticsParameters& e) {
  PutIfAbsent(e, EventParameter_Level, level);
  PutIfAbsent(e, EventParameter_Stage, stage);
  SendEvent(EventName_StageFailed, e);
}

void RuntimeAnalytics::StageCompleted(std::int32_t level, std::int32_t stage, AnalyticsParameters& e) {
  PutIfAbsent(e, EventParameter_Level, level);
  PutIfAbsent(e, EventParameter_Stage, stage);
  SendEvent(EventName_StageCompleted, e);
}

void RuntimeAnalytics::ChallengeCompleted(const std::string& challengeId, AnalyticsParameters& e) {
  PutIfAbsent(e, EventParameter_ChallengeId, challengeId);
  SendEvent(EventName_ChallengeCompleted, e);
}

void RuntimeAnalytics::ItemBought(const std::string& itemId, AnalyticsParameters& e) {
  PutIfAbsent(e, EventParameter_ItemId, itemId);
  SendEvent(EventName_ItemBought, e);
}

}  // namespace Tessarin::Mobile
