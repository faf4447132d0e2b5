// JSON forms of the device, binding, sharing and group records.
#include "macos/account/DeviceRecords.h"

#define ZQ_READ_STMT(field) platform::read(j, #field, r.field);
#define ZQ_WRITE_STMT(field) platform::write(j, #field, r.field);
#define ZQ_RECORD_JSON(Type, FIELDS)                   \
    void from_json(const platform::Json& j, Type& r) { \
        FIELDS(ZQ_READ_STMT)                           \
    }                                                  \
    void to_json(platform::Json& j, const Type& r) {   \
        FIELDS(ZQ_WRITE_STMT)                          \
    }

#define ZQ_DEVICES_FIELDS(X) \
    X(conDevices) X(devGenerals) X(regions) X(invites) X(devGroups) X(devPinners)
#define ZQ_DEVICE_TOKEN_FIELDS(X) X(token) X(expireSec)
#define ZQ_BIND_STATUS_FIELDS(X) X(deviceId) X(oriAccount) X(retCode)
#define ZQ_SHARE_CAMERA_FIELDS(X) X(shareurl)
#define ZQ_SHARE_INVITE_FIELDS(X) X(userinvite)
#define ZQ_SHARE_ENTRY_FIELDS(X)                                                              \
    X(createTs)                                                                               \
    X(member) X(deviceId) X(sendStatus) X(senderName) X(senderUid) X(senderType) X(rcvStatus) \
        X(receiverName) X(receiverUid) X(receiverType) X(url) X(inviteCode) X(optStatus)      \
            X(validTs) X(ext)
#define ZQ_GROUP_DID_FIELDS(X) X(slot) X(did)
#define ZQ_GROUP_FIELDS(X) X(groupid) X(name) X(dids)

ZQ_RECORD_JSON(DevicesModel, ZQ_DEVICES_FIELDS)
ZQ_RECORD_JSON(DeviceTokenModel, ZQ_DEVICE_TOKEN_FIELDS)
ZQ_RECORD_JSON(DeviceBindStatus, ZQ_BIND_STATUS_FIELDS)
ZQ_RECORD_JSON(ShareCameraModel, ZQ_SHARE_CAMERA_FIELDS)
ZQ_RECORD_JSON(ShareUserInviteModel, ZQ_SHARE_INVITE_FIELDS)
ZQ_RECORD_JSON(ShareSendReceiverModel, ZQ_SHARE_ENTRY_FIELDS)
ZQ_RECORD_JSON(GroupDidModel, ZQ_GROUP_DID_FIELDS)
ZQ_RECORD_JSON(GroupsModel, ZQ_GROUP_FIELDS)
