/*
 * Gives the layers one shared object whose fields are reached through matching getters and
 * setters. Each accessor passes its field to get or put, inherited from LockedFields, so a value
 * is copied out or replaced as a whole. The lock covers a single call: a getter followed by a
 * setter is two steps, and another thread may act between them. Large records travel as shared
 * pointers to const data, so readers share a snapshot instead of copying it.
 */
#include "macos/support/AppVariable.h"

#include <utility>

AppVariable& AppVariable::sharedInstance() {
    // A local static is built on the first call, and the language makes that safe when several
    // threads arrive at once.
    static AppVariable instance;
    return instance;
}

std::optional<std::string> AppVariable::currentCameraId() const {
    return get(currentCameraId_);
}

// An absent value clears the selection.
void AppVariable::setCurrentCameraId(std::optional<std::string> value) {
    put(currentCameraId_, std::move(value));
}

NetEntrance AppVariable::netConfigEntrance() const {
    return get(netConfigEntrance_);
}

void AppVariable::setNetConfigEntrance(NetEntrance value) {
    put(netConfigEntrance_, std::move(value));
}

NetConfigurationType AppVariable::netConfigurationType() const {
    return get(netConfigurationType_);
}

void AppVariable::setNetConfigurationType(NetConfigurationType value) {
    put(netConfigurationType_, std::move(value));
}

ProductNameType AppVariable::baseAddProdType() const {
    return get(baseAddProdType_);
}

void AppVariable::setBaseAddProdType(ProductNameType value) {
    put(baseAddProdType_, value);
}

// Reading leaves the flag as it is; whoever acts on it has to reset it through the setter. The
// other flags here work the same way.
bool AppVariable::refreshIPCCloudData() const {
    return get(refreshIPCCloudData_);
}

void AppVariable::setRefreshIPCCloudData(bool value) {
    put(refreshIPCCloudData_, std::move(value));
}

bool AppVariable::refreshBatteryCloudData() const {
    return get(refreshBatteryCloudData_);
}

void AppVariable::setRefreshBatteryCloudData(bool value) {
    put(refreshBatteryCloudData_, std::move(value));
}

bool AppVariable::refreshAlertData() const {
    return get(refreshAlertData_);
}

void AppVariable::setRefreshAlertData(bool value) {
    put(refreshAlertData_, std::move(value));
}

// The text is returned by value, so a later setter call can't change what the caller holds.
std::string AppVariable::appstoreVersion() const {
    return get(appstoreVersion_);
}

void AppVariable::setAppstoreVersion(std::string value) {
    put(appstoreVersion_, std::move(value));
}

// Null until a list has been stored, and again after null is stored. The returned pointer keeps
// its snapshot alive even if another thread replaces the list meanwhile.
std::shared_ptr<const OrdersModel> AppVariable::cloudOrdersModel() const {
    return get(cloudOrdersModel_);
}

// To change the list, build a new record and store it here; readers of the old one are
// undisturbed. The record type is only declared at this point, which is enough for moving a shared
// pointer.
void AppVariable::setCloudOrdersModel(std::shared_ptr<const OrdersModel> value) {
    put(cloudOrdersModel_, std::move(value));
}

std::shared_ptr<const CloudPlansModel> AppVariable::cloudPlansModel() const {
    return get(cloudPlansModel_);
}

void AppVariable::setCloudPlansModel(std::shared_ptr<const CloudPlansModel> value) {
    put(cloudPlansModel_, std::move(value));
}

bool AppVariable::pushToNotiMessage() const {
    return get(pushToNotiMessage_);
}

void AppVariable::setPushToNotiMessage(bool value) {
    put(pushToNotiMessage_, std::move(value));
}

bool AppVariable::userHaveShared() const {
    return get(userHaveShared_);
}

void AppVariable::setUserHaveShared(bool value) {
    put(userHaveShared_, std::move(value));
}

std::shared_ptr<const ApnsModel> AppVariable::apnsModel() const {
    return get(apnsModel_);
}

void AppVariable::setApnsModel(std::shared_ptr<const ApnsModel> value) {
    put(apnsModel_, std::move(value));
}

// Null as long as no start-up record has been stored, so callers must test it before use.
std::shared_ptr<const StartUpModel> AppVariable::startUpModel() const {
    return get(startUpModel_);
}

void AppVariable::setStartUpModel(std::shared_ptr<const StartUpModel> value) {
    put(startUpModel_, std::move(value));
}

// No value and an empty text are distinct states here.
std::optional<std::string> AppVariable::preCountry() const {
    return get(preCountry_);
}

void AppVariable::setPreCountry(std::optional<std::string> value) {
    put(preCountry_, std::move(value));
}

bool AppVariable::loadAlertError() const {
    return get(loadAlertError_);
}

void AppVariable::setLoadAlertError(bool value) {
    put(loadAlertError_, std::move(value));
}

bool AppVariable::haveSharedDeviceFromScheme() const {
    return get(haveSharedDeviceFromScheme_);
}

void AppVariable::setHaveSharedDeviceFromScheme(bool value) {
    put(haveSharedDeviceFromScheme_, std::move(value));
}
