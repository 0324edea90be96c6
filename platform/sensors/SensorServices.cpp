/*
 * Talks over D-Bus to two services, one for the accelerometer's orientation and one for the
 * location. `connect` opens a private connection, hands it with a main context of its own to the
 * implementation and has `watch` subscribe and read the first state. Requests are blocking calls
 * with a time-out. Signals wait in the private context until `dispatchPending` runs it; the
 * callbacks then update the cached state and tell the listener, on the caller's thread. When a
 * service loses its owner, the claim or client held with it is forgotten and has to be asked for
 * again.
 */
#include "platform/sensors/SensorServices.h"

#include <gio/gio.h>

#include <array>
#include <cstring>
#include <vector>

namespace platform::sensors {

namespace {

constexpr const char* kOrientationName = "net.hadess.SensorProxy";
constexpr const char* kOrientationPath = "/net/hadess/SensorProxy";
constexpr const char* kOrientationInterface = "net.hadess.SensorProxy";
constexpr const char* kLocationName = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
// A service that does not answer within this time is taken as absent: the player's frame
// loop waits for every call.
constexpr int kCallTimeout = 2000;

// A GVariant reference that lets go of itself.
struct Variant {
    // One owned reference, or null. Callers test this for null to learn whether a call succeeded.
    GVariant* value { nullptr };
    explicit Variant(GVariant* v = nullptr)
        : value(v)
    {
    }
    // A copy would release the same reference twice.
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant()
    {
        if (value)
            g_variant_unref(value);
    }
};

class DBusSensorServices final : public SensorServices {
public:
    // Takes over the caller's references to both objects; the destructor releases them.
    DBusSensorServices(GDBusConnection* connection, GMainContext* context)
        : m_connection(connection)
        , m_context(context)
    {
    }
    ~DBusSensorServices() override;

    // Watches both names and the orientation service's properties, and reads their state.
    void watch();

    void setListener(SensorServiceListener* listener) override { m_listener = listener; }
    bool isPresent(SensorService service) const override { return m_present[size_t(service)]; }
    // The presence is tested too because m_hasAccelerometer keeps its last value when the service
    // leaves the bus.
    bool hasAccelerometer() const override { return m_present[0] && m_hasAccelerometer; }
    bool claimAccelerometer() override;
    void releaseAccelerometer() override;
    bool isAccelerometerClaimed() const override { return m_claimed; }
    std::string accelerometerOrientation() override;
    LocationStart startLocation(const std::string& desktopId, uint32_t accuracyLevel) override;
    void stopLocation() override;
    bool isLocationStarted() const override { return m_locationStarted; }
    void setLocationAccuracy(uint32_t accuracyLevel) override;
    void dispatchPending() override;

private:
    // A method call answered within the time-out; null on any failure, its D-Bus error name in
    // `errorName` when asked for.
    GVariant* call(const char* name, const char* path, const char* interface, const char* method, GVariant* arguments,
        const GVariantType* replyType, std::string* errorName = nullptr);
    GVariant* property(const char* name, const char* path, const char* interface, const char* property);
    bool setProperty(const char* path, const char* interface, const char* property, GVariant* value);
    bool nameHasOwner(const char* name);
    bool isActivatable(const char* name);
    guint subscribe(const char* sender, const char* interface, const char* member, const char* path, const char* arg0,
        GDBusSignalCallback callback);
    void readAccelerometerPresence();
    void forgetLocationClient();

    static void onNameOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer);
    static void onOrientationProperties(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
        gpointer);
    static void onLocationUpdated(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer);

    GDBusConnection* m_connection;
    GMainContext* m_context;
    SensorServiceListener* m_listener { nullptr };
    // Held for the life of the object, unlike m_locationSubscription, which comes and goes with
    // the location client.
    std::vector<guint> m_subscriptions;
    guint m_locationSubscription { 0 };
    // Indexed by SensorService. The code uses 0 for the orientation service and 1 for the location
    // service directly, so the enumerators must keep these values.
    std::array<bool, 2> m_present { false, false };
    bool m_hasAccelerometer { false };
    bool m_claimed { false };
    // The object path of our location client, empty while there is none. It outlives stopLocation,
    // so a later start can use the same client.
    std::string m_clientPath;
    bool m_locationStarted { false };
};

DBusSensorServices::~DBusSensorServices()
{
    // The claim and the location client are given back first, while the connection can still carry
    // the calls. Subscriptions go next, as their callbacks hold a bare pointer to this object, and
    // the context goes last because the remaining events still have to be drained from it.
    if (m_claimed)
        releaseAccelerometer();
    if (m_locationStarted)
        stopLocation();
    forgetLocationClient();
    for (guint id : m_subscriptions)
        g_dbus_connection_signal_unsubscribe(m_connection, id);
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
    // Callbacks of subscriptions already queued are dropped with the context.
    while (g_main_context_iteration(m_context, FALSE)) { }
    g_main_context_unref(m_context);
}

// The caller owns the reply. Floating `arguments` are consumed by the call. A reply that does not
// match `replyType` counts as a failure; with a null `replyType` any reply is accepted, so for
// methods without a result a non-null return simply means success.
GVariant* DBusSensorServices::call(const char* name, const char* path, const char* interface, const char* method,
    GVariant* arguments, const GVariantType* replyType, std::string* errorName)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(m_connection, name, path, interface, method, arguments, replyType,
        G_DBUS_CALL_FLAGS_NONE, kCallTimeout, nullptr, &error);
    if (error) {
        if (errorName) {
            // This is null for an error raised on our side, such as a time-out; `errorName` then
            // becomes empty and matches no D-Bus error name. On success `errorName` is left as it
            // was.
            gchar* remote = g_dbus_error_get_remote_error(error);
            *errorName = remote ? remote : "";
            g_free(remote);
        }
        g_error_free(error);
    }
    return reply;
}

// Unwraps the variant inside the reply and returns a new reference that the caller must release.
// The type of the value is whatever the service sent, so callers check it before reading.
GVariant* DBusSensorServices::property(const char* name, const char* path, const char* interface, const char* property)
{
    Variant reply(call(name, path, kPropertiesInterface, "Get", g_variant_new("(ss)", interface, property),
        G_VARIANT_TYPE("(v)")));
    if (!reply.value)
        return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply.value, "(v)", &value);
    return value;
}

// Serves the location service alone, whose name is built in. A floating `value` is taken over by
// the message, so callers do not release it.
bool DBusSensorServices::setProperty(const char* path, const char* interface, const char* property, GVariant* value)
{
    Variant reply(call(kLocationName, path, kPropertiesInterface, "Set", g_variant_new("(ssv)", interface, property, value),
        nullptr));
    return reply.value != nullptr;
}

bool DBusSensorServices::nameHasOwner(const char* name)
{
    Variant reply(call(kBusName, kBusPath, kBusName, "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)")));
    // It stays FALSE when the call fails, which makes a silent bus look like an absent service.
    // The type has to be gboolean because the "b" format writes an int-sized value, larger than a
    // bool.
    gboolean owned = FALSE;
    if (reply.value)
        g_variant_get(reply.value, "(b)", &owned);
    return owned;
}

bool DBusSensorServices::isActivatable(const char* name)
{
    Variant reply(call(kBusName, kBusPath, kBusName, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)")));
    if (!reply.value)
        return false;
    // The iterator is allocated by g_variant_get and must be freed here; the "&s" strings are
    // borrowed from the reply and need no release.
    GVariantIter* names = nullptr;
    g_variant_get(reply.value, "(as)", &names);
    const char* each = nullptr;
    bool found = false;
    while (g_variant_iter_next(names, "&s", &each)) {
        if (std::strcmp(each, name) == 0)
            found = true;
    }
    g_variant_iter_free(names);
    return found;
}

guint DBusSensorServices::subscribe(const char* sender, const char* interface, const char* member, const char* path,
    const char* arg0, GDBusSignalCallback callback)
{
    // Signals are delivered in the context that is the thread's default when subscribing: ours,
    // which only `dispatchPending` runs.
    g_main_context_push_thread_default(m_context);
    // `this` is passed without a reference or a destroy callback, so each id must be unsubscribed
    // before the object goes away. A null `arg0` means that the first argument is not filtered on.
    guint id = g_dbus_connection_signal_subscribe(m_connection, sender, interface, member, path, arg0,
        G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr);
    // Without the pop, later asynchronous GLib work started on this thread would also land in our
    // context.
    g_main_context_pop_thread_default(m_context);
    return id;
}

// Subscribing comes before reading, so a change in between is queued and handled at the next
// dispatch rather than missed. Meant to run once per object: a second run would add every
// subscription again.
void DBusSensorServices::watch()
{
    for (const char* name : { kOrientationName, kLocationName })
        m_subscriptions.push_back(
            subscribe(kBusName, kBusName, "NameOwnerChanged", kBusPath, name, &DBusSensorServices::onNameOwnerChanged));
    // The first argument of PropertiesChanged is the interface whose properties changed, so this
    // filter spares the callback from comparing it.
    m_subscriptions.push_back(subscribe(nullptr, kPropertiesInterface, "PropertiesChanged", kOrientationPath,
        kOrientationInterface, &DBusSensorServices::onOrientationProperties));
    // The orientation service runs while the system runs; the location service is mostly
    // started by the bus when first asked.
    m_present[0] = nameHasOwner(kOrientationName);
    // The list of activatable names is fetched only when nobody owns the name yet.
    m_present[1] = nameHasOwner(kLocationName) || isActivatable(kLocationName);
    if (m_present[0])
        readAccelerometerPresence();
}

void DBusSensorServices::readAccelerometerPresence()
{
    Variant value(property(kOrientationName, kOrientationPath, kOrientationInterface, "HasAccelerometer"));
    // A failed call or a value of another type counts as no accelerometer. The null test must come
    // first, as the type check needs a value.
    m_hasAccelerometer = value.value && g_variant_is_of_type(value.value, G_VARIANT_TYPE_BOOLEAN)
        && g_variant_get_boolean(value.value);
}

// Repeated claims succeed without another call. A claim is lost when the service's owner changes,
// after which m_claimed is false and this has to be called again.
bool DBusSensorServices::claimAccelerometer()
{
    if (m_claimed)
        return true;
    if (!m_present[0])
        return false;
    Variant reply(call(kOrientationName, kOrientationPath, kOrientationInterface, "ClaimAccelerometer", nullptr, nullptr));
    m_claimed = reply.value != nullptr;
    return m_claimed;
}

void DBusSensorServices::releaseAccelerometer()
{
    if (!m_claimed)
        return;
    // Cleared before the call, so the claim counts as given up whatever the service answers.
    m_claimed = false;
    Variant reply(call(kOrientationName, kOrientationPath, kOrientationInterface, "ReleaseAccelerometer", nullptr, nullptr));
}

// Asks the service each time instead of caching. An absent service, a failed call and a value that
// is not a string all give "undefined".
std::string DBusSensorServices::accelerometerOrientation()
{
    if (!m_present[0])
        return "undefined";
    Variant value(property(kOrientationName, kOrientationPath, kOrientationInterface, "AccelerometerOrientation"));
    if (!value.value || !g_variant_is_of_type(value.value, G_VARIANT_TYPE_STRING))
        return "undefined";
    return g_variant_get_string(value.value, nullptr);
}

// Drops our side only, without a message to the service, and may be called when there is no
// client: 0 stands for no subscription. m_locationStarted is left to the caller.
void DBusSensorServices::forgetLocationClient()
{
    if (m_locationSubscription)
        g_dbus_connection_signal_unsubscribe(m_connection, m_locationSubscription);
    m_locationSubscription = 0;
    m_clientPath.clear();
}

// The first start gets a client, subscribes to it and sets its DesktopId; later starts reuse that
// client, so `desktopId` matters only when a new one is made. A refusal with AccessDenied, from
// GetClient or from Start, is reported as Denied and everything else as Failed.
LocationStart DBusSensorServices::startLocation(const std::string& desktopId, uint32_t accuracyLevel)
{
    if (m_locationStarted)
        return LocationStart::Started;
    if (!m_present[1])
        return LocationStart::Failed;
    std::string errorName;
    if (m_clientPath.empty()) {
        Variant reply(call(kLocationName, kManagerPath, kManagerInterface, "GetClient", nullptr, G_VARIANT_TYPE("(o)"),
            &errorName));
        if (!reply.value)
            return errorName == kAccessDenied ? LocationStart::Denied : LocationStart::Failed;
        const char* path = nullptr;
        g_variant_get(reply.value, "(&o)", &path);
        // Copied because `path` points into the reply, which is released at the end of this block.
        m_clientPath = path;
        // Updates are listened for before the client starts, so that none is missed.
        m_locationSubscription = subscribe(nullptr, kClientInterface, "LocationUpdated", m_clientPath.c_str(), nullptr,
            &DBusSensorServices::onLocationUpdated);
        // The client is dropped when this fails, so that the next start asks for a new one instead
        // of reusing one without its DesktopId.
        if (!setProperty(m_clientPath.c_str(), kClientInterface, "DesktopId", g_variant_new_string(desktopId.c_str()))) {
            forgetLocationClient();
            return LocationStart::Failed;
        }
    }
    // Sent on every start, since a reused client may carry an older level. A failure here does not
    // stop the start.
    setLocationAccuracy(accuracyLevel);
    Variant started(call(kLocationName, m_clientPath.c_str(), kClientInterface, "Start", nullptr, nullptr, &errorName));
    // The client and its subscription are kept, so another attempt goes straight to Start.
    if (!started.value)
        return errorName == kAccessDenied ? LocationStart::Denied : LocationStart::Failed;
    m_locationStarted = true;
    return LocationStart::Started;
}

// The client and its subscription stay for the next start.
void DBusSensorServices::stopLocation()
{
    if (!m_locationStarted)
        return;
    m_locationStarted = false;
    Variant reply(call(kLocationName, m_clientPath.c_str(), kClientInterface, "Stop", nullptr, nullptr));
}

// Without a client the level is dropped, not remembered; startLocation brings its own.
void DBusSensorServices::setLocationAccuracy(uint32_t accuracyLevel)
{
    if (!m_clientPath.empty())
        setProperty(m_clientPath.c_str(), kClientInterface, "RequestedAccuracyLevel", g_variant_new_uint32(accuracyLevel));
}

void DBusSensorServices::dispatchPending()
{
    // FALSE keeps this from waiting for new events, but a callback may itself make blocking calls
    // to a service.
    while (g_main_context_iteration(m_context, FALSE)) { }
}

void DBusSensorServices::onNameOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
    GVariant* parameters, gpointer data)
{
    auto* self = static_cast<DBusSensorServices*>(data);
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    // Only the two watched names reach this callback, so a name that is not the orientation
    // service's is the location service's.
    SensorService service = std::strcmp(name, kOrientationName) == 0 ? SensorService::Orientation : SensorService::Location;
    bool present = newOwner[0] != '\0';
    // An owner that left took its claims and clients with it, even when another took its place.
    bool lost = false;
    // An empty old owner means that the name was free, so there was nothing to lose.
    if (oldOwner[0] != '\0') {
        if (service == SensorService::Orientation) {
            lost = self->m_claimed;
            self->m_claimed = false;
        } else {
            lost = self->m_locationStarted;
            self->m_locationStarted = false;
            self->forgetLocationClient();
        }
    }
    // Read before the listener is told, so that hasAccelerometer is already right when it asks.
    if (service == SensorService::Orientation && present)
        self->readAccelerometerPresence();
    // A location service that is started on demand is there to be asked again.
    if (service == SensorService::Location && !present)
        present = self->isActivatable(kLocationName);
    // Suppose the location service is activatable and already counted as present. Its start has an
    // empty old owner, so nothing changed and nothing was lost, and the listener hears nothing. If
    // it exits during a started location, `present` is again true, but `lost` is set and the
    // listener is told, which is its cue to start anew.
    if (present == self->m_present[size_t(service)] && !lost)
        return;
    self->m_present[size_t(service)] = present;
    if (self->m_listener)
        self->m_listener->servicePresenceChanged(service, present);
}

void DBusSensorServices::onOrientationProperties(GDBusConnection*, const char*, const char*, const char*, const char*,
    GVariant* parameters, gpointer data)
{
    auto* self = static_cast<DBusSensorServices*>(data);
    // g_variant_get requires a matching type, so signals of another shape are dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
        return;
    const char* interface = nullptr;
    GVariantIter* changed = nullptr;
    GVariantIter* invalidated = nullptr;
    g_variant_get(parameters, "(&sa{sv}as)", &interface, &changed, &invalidated);
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(changed, "{&sv}", &key, &value)) {
        // `value` is a new reference in each round while `key` is borrowed; holding it here
        // releases it on `continue` as well.
        Variant held(value);
        if (!self->m_listener)
            continue;
        if (std::strcmp(key, "AccelerometerOrientation") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
            self->m_listener->orientationChanged(g_variant_get_string(value, nullptr));
        if (std::strcmp(key, "HasAccelerometer") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            // Stored before the listener is told, so that hasAccelerometer agrees with the
            // message.
            self->m_hasAccelerometer = g_variant_get_boolean(value);
            self->m_listener->accelerometerPresenceChanged(self->m_hasAccelerometer);
        }
    }
    // Both iterators were allocated by g_variant_get, including the one for invalidated names that
    // is not walked.
    g_variant_iter_free(changed);
    g_variant_iter_free(invalidated);
}

void DBusSensorServices::onLocationUpdated(GDBusConnection*, const char*, const char*, const char*, const char*,
    GVariant* parameters, gpointer data)
{
    auto* self = static_cast<DBusSensorServices*>(data);
    if (!self->m_listener || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)")))
        return;
    const char* newPath = nullptr;
    // The signal carries the old and the new location's path; the null skips the old one.
    g_variant_get(parameters, "(&o&o)", nullptr, &newPath);
    // One GetAll brings the whole location in a single blocking round trip instead of one for each
    // field.
    Variant reply(self->call(kLocationName, newPath, kPropertiesInterface, "GetAll", g_variant_new("(s)", kLocationInterface),
        G_VARIANT_TYPE("(a{sv})")));
    if (!reply.value)
        return;
    GVariant* properties = g_variant_get_child_value(reply.value, 0);
    // g_variant_get_child_value returned a reference of its own, so it needs its own holder.
    Variant heldProperties(properties);
    LocationFix fix;
    struct Field {
        const char* name;
        double* target;
    };
    const Field fields[] = { { "Latitude", &fix.latitude }, { "Longitude", &fix.longitude }, { "Accuracy", &fix.accuracy },
        { "Altitude", &fix.altitude }, { "Speed", &fix.speed }, { "Heading", &fix.heading } };
    for (const Field& field : fields) {
        // The lookup gives null when the entry is missing or not a double; the field then keeps
        // the default of LocationFix.
        Variant value(g_variant_lookup_value(properties, field.name, G_VARIANT_TYPE_DOUBLE));
        if (value.value)
            *field.target = g_variant_get_double(value.value);
    }
    Variant timestamp(g_variant_lookup_value(properties, "Timestamp", G_VARIANT_TYPE("(tt)")));
    if (timestamp.value) {
        guint64 seconds = 0;
        guint64 micros = 0;
        g_variant_get(timestamp.value, "(tt)", &seconds, &micros);
        // The pair is seconds and microseconds: 12 and 500000 give 12000 + 500 = 12500
        // milliseconds.
        fix.timestampMillis = double(seconds) * 1000.0 + double(micros) / 1000.0;
    }
    self->m_listener->locationChanged(fix);
}

} // namespace

// An empty `address` means the system bus. On failure the result is null and `error` holds the
// message; on success `error` is not touched.
std::unique_ptr<SensorServices> SensorServices::connect(const std::string& address, std::string& error)
{
    GError* failure = nullptr;
    gchar* busAddress = address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &failure)
                                        : g_strdup(address.c_str());
    // Stays null when no address was found, so both failures end in the same branch below. The bus
    // flag used for the connection makes GIO register with the bus while connecting, which calls
    // by service name depend on.
    GDBusConnection* connection = nullptr;
    if (busAddress) {
        // A connection of our own, not the process's shared one: its signals go to our context.
        connection = g_dbus_connection_new_for_address_sync(busAddress,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &failure);
        g_free(busAddress);
    }
    if (!connection) {
        error = failure ? failure->message : "no bus address";
        if (failure)
            g_error_free(failure);
        return nullptr;
    }
    // Losing the bus must not end the process, which GIO would do with this setting on.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    auto services = std::make_unique<DBusSensorServices>(connection, g_main_context_new());
    // Makes blocking calls, so connecting can take several time-outs when the bus does not answer.
    services->watch();
    return services;
}

} // namespace platform::sensors
