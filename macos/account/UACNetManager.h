#pragma once
// The account service client. The one instance holds the signed-in account's access token (the
// bearer token of every request) and refresh token, and offers every account-service operation:
// node queries, the two challenges, sign-in with a sealed password, token refresh, the device
// list, registration, passwords, verification, e-mail binding, sign-out on the service, binding,
// sharing, quad groups and pinned devices.
//
// The tokens themselves are the token holder's (macos/session/TokenHolder.h), which the request
// road reads; the accessors here change that one set. Every completion runs once, on the main
// queue.
//
// A password never leaves in the clear: each password operation first asks the service for a
// challenge, whose reply carries the service's public key and a secret key made for this client,
// and sends the password sealed with them (crypto_box) under a fresh nonce.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macos/session/AccessNodeModel.h"
#include "macos/session/OauthModel.h"
#include "macos/support/ErrorModel.h"
#include "platform/json/Json.h"

struct EmailCheckModel;
// Records of the device, binding, sharing and group replies (DeviceRecords.h, BindRecords.h,
// ShareRecords.h, DevicesModel.h beside this header).
struct DevicesModel;
struct DeviceTokenModel;
struct DeviceBindStatus;
struct ShareCameraModel;
struct ShareUserInviteModel;
struct ShareSendReceiverModel;
struct GroupsModel;

// Account paths that only this client names; the sign-in, sign-up and token paths that the
// request road exempts from its token check live with the road (macos/net/NetPaths.h).
inline constexpr std::string_view SmsSignUpApi = "v2/sms-signup";
inline constexpr std::string_view SignoutApi = "v3/signout";
inline constexpr std::string_view LogoutApi = "v3/logout";
inline constexpr std::string_view ResetPassword = "v2/reset-password";
inline constexpr std::string_view SmsResetPassword = "v2/sms-reset-password";

// The client identity values of the body (agentName, agentToken, modelName, origin) and the body
// envelope come from the road's stateless BaseNetManager.
class UACNetManager {
  public:
    using ErrorCompletion = std::function<void(std::optional<ErrorModel>)>;
    template <class R>
    using Completion = std::function<void(std::optional<R>, std::optional<ErrorModel>)>;
    template <class R>
    using ListCompletion =
        std::function<void(std::optional<std::vector<R>>, std::optional<ErrorModel>)>;
    using TextMap = std::map<std::string, std::string>;

    // Made on first use.
    static UACNetManager& sharedInstance();

    // ---- held tokens (the token holder's set) ----
    std::optional<std::string> mAccessToken() const;
    void setMAccessToken(std::optional<std::string> token);
    std::optional<std::string> mRefreshToken() const;
    void setMRefreshToken(std::optional<std::string> token);
    // Both at once, so no reader sees one from each set.
    void setTokens(std::optional<std::string> access, std::optional<std::string> refresh);
    // Sign-out: no later request carries the previous account's tokens.
    void dropTokens();

    // The held token, or the empty text.
    std::string accessToken() const;
    std::string refreshToken() const;

    // A new token set from the service: expiry times from now, held tokens, then stored.
    void acceptTokenSet(OauthModel oauth);

    // ---- sign-in, tokens, device list ----
    // The whole sign-in of the login window: the account's node (node query with the region and
    // account type), the account service moved to that node and the node saved for the account,
    // then sign-in with the password and the account recorded in the session store. A failed
    // node query deletes the account's saved node. `signedIn` is false with no error when the
    // service names no node for the account (nothing else was sent).
    using SignInCompletion = std::function<void(bool signedIn, std::optional<ErrorModel> error)>;
    void signIn(const std::string& username, const std::string& password, const std::string& crCode,
                const std::string& accoutType, SignInCompletion complete);
    void refreshAccessToken(ErrorCompletion complete);
    void login(const std::string& username, const std::string& password, ErrorCompletion complete);
    void accountNode(const std::string& username, const std::string& crCode,
                     const std::string& ctCode, const std::string& accoutType,
                     const std::optional<TextMap>& ext, Completion<AccessNodeModel> complete);
    void fetchDeviceList(Completion<DevicesModel> complete);

    // ---- registration, passwords, verification ----
    void fastSignin(const std::string& allyName, const std::string& allyToken,
                    const std::string& crCode, const std::string& ctCode,
                    Completion<OauthModel> complete);
    void emailCheck(const std::string& email, Completion<EmailCheckModel> complete);
    void emailBindRequest(const std::string& username, const std::string& bindEmail,
                          const std::string& identType, const std::string& allyCode,
                          const std::string& needVerify, const std::string& needPwd,
                          const std::optional<std::string>& password,
                          Completion<OauthModel> complete);
    void emailBindVerify(const std::string& email, const std::string& verifyCode,
                         Completion<OauthModel> complete);
    void regist(const std::string& username, const std::string& password, const std::string& crCode,
                const std::string& ctCode, ErrorCompletion complete);
    void accountActive(const std::string& username, const std::string& verifyCode,
                       ErrorCompletion complete);
    void changePassword(const std::string& username, const std::string& oldPsw,
                        const std::string& newPsw, ErrorCompletion complete);
    void resetPassword(const std::string& username, const std::string& password,
                       ErrorCompletion complete);
    void logout(ErrorCompletion complete);
    void fastLogout(const std::string& username, const std::string& allyName,
                    const std::string& allyToken, ErrorCompletion complete);
    void verifyCode(const std::string& username, const std::string& action,
                    ErrorCompletion complete);
    void smsSignup(const std::string& username, const std::string& password,
                   const std::string& verifyCode, const std::string& crCode,
                   const std::string& ctCode, ErrorCompletion complete);
    void smsResetPassword(const std::string& username, const std::string& password,
                          const std::string& verifyCode, ErrorCompletion complete);
    void signupCheck(const std::string& username, ErrorCompletion complete);
    void deleteAccount(const std::string& username, const std::string& password,
                       ErrorCompletion complete);

    // ---- devices, sharing, groups ----
    void getCameraBindToken(const std::optional<std::string>& deviceId,
                            const std::optional<std::string>& prodName,
                            Completion<DeviceTokenModel> complete);
    void getCameraBindStatus(const std::string& deviceId, Completion<DeviceBindStatus> complete);
    void checkBindStatus(const std::string& bindToken, Completion<DeviceBindStatus> complete);
    void changeNickname(const std::string& deviceId, const std::string& nickname,
                        ErrorCompletion complete);
    void unbindCamera(const std::string& deviceId, const std::string& deviceType,
                      ErrorCompletion complete);
    void shareCamera(const std::string& deviceId, Completion<ShareCameraModel> complete);
    void addQuadGroup(const std::string& name, ErrorCompletion complete);
    void deleQuadGroup(const std::string& groupid, ErrorCompletion complete);
    void syncQuadGroup(const GroupsModel& group, ErrorCompletion complete);
    void renameQuadGroup(const std::string& name, const std::string& groupid,
                         ErrorCompletion complete);
    void QuadGroupaddDevice(const std::string& slot, const std::string& did,
                            const std::string& groupid, ErrorCompletion complete);
    void QuadGroupDeleDevice(const std::string& slot, const std::string& groupid,
                             ErrorCompletion complete);
    void bindInviteCamera(const std::string& inviteCode, ErrorCompletion complete);
    void unbindInvitedCamera(const std::string& deviceId, ErrorCompletion complete);
    void deleteShareEntry(const std::string& deviceId, const std::string& inviteCode,
                          ErrorCompletion complete);
    void deleteShareAll(const std::string& deviceId, ErrorCompletion complete);
    void disableShareEntry(const std::string& deviceId, const std::string& receiverUid,
                           ErrorCompletion complete);
    void enableShareEntry(const std::string& deviceId, const std::string& receiverUid,
                          ErrorCompletion complete);
    void getShareInvitesInfo(const std::string& deviceId,
                             Completion<ShareUserInviteModel> complete);
    void pinnerAdd(const std::string& deviceId, ErrorCompletion complete);
    void pinnerDel(const std::string& deviceId, ErrorCompletion complete);
    // The share-entry operations pass the caller's map as the request's data, unchanged.
    void createNewShare(const platform::Json& data, Completion<ShareSendReceiverModel> complete);
    void modifyNewShare(const platform::Json& data, ErrorCompletion complete);
    void delNewShare(const platform::Json& data, ErrorCompletion complete);
    void receiveNewShare(const platform::Json& data, ErrorCompletion complete);
    void delReceiveNewShare(const platform::Json& data, ErrorCompletion complete);
    void getShareSendInfo(const platform::Json& data,
                          ListCompletion<ShareSendReceiverModel> complete);
    void getShareReceiveInfo(const platform::Json& data,
                             ListCompletion<ShareSendReceiverModel> complete);
    void baseNode(const std::string& crCode, const std::string& ctCode,
                  Completion<AccessNodeModel> complete);

  private:
    friend struct UACNetManagerTestAccess;
    UACNetManager();

    // The password sealed for the service: crypto_box of its UTF-8 bytes under the nonce, the
    // challenge's server public key and client secret key (both standard Base64), written as
    // URL-safe Base64 with padding. None when a key is absent, does not decode or sealing fails.
    static std::optional<std::string> encryptedMessage(
        const std::string& message, const std::optional<std::string>& serverPubKey,
        const std::optional<std::string>& clientSecretKey, const std::string& nonce);
    // A fresh 24-byte nonce and its URL-safe padded Base64 text.
    static std::string makeNonce();
    static std::string nonceText(const std::string& nonce);
    static std::string setCNUsername(const std::string& username) { return username; }

    void challenge(const std::string& username, const std::string& action,
                   Completion<ChallengeModel> complete);
    void innerChallenge(const std::string& username, const std::string& action,
                        Completion<ChallengeModel> complete);
    void auth(const std::string& username, const std::string& password,
              const std::optional<ChallengeModel>& challenge, Completion<OauthModel> complete);

    // The road of every request: the operation's data keys wrapped in the body envelope, sent to
    // the account service (or its portal) through the one sender.
    template <class R>
    void post(std::string_view path, platform::Json data, Completion<R> complete);
    template <class R>
    void postPortal(std::string_view path, platform::Json data, Completion<R> complete);
    void postError(std::string_view path, platform::Json data, ErrorCompletion complete);
    template <class R>
    void postList(std::string_view path, platform::Json data, ListCompletion<R> complete);

    // Replies of the two e-mail binding operations: maybe store the token set, then follow the
    // account to the node its identity names.
    void acceptEmailBindReply(const std::optional<OauthModel>& oauth, const std::string& nodeKey);

    // One password operation: `ask` fetches the challenge; then one fresh nonce seals every
    // password, `build` makes the data keys from the sealed texts and the nonce text, and the
    // request goes to `path`. With `needKeys`, a challenge without both keys ends the operation
    // with an error and sends nothing.
    using SealedBody = std::function<platform::Json(const std::vector<std::string>& sealed,
                                                    const std::string& nonce)>;
    void sealedRequest(std::function<void(Completion<ChallengeModel>)> ask,
                       std::vector<std::string> passwords, bool needKeys, std::string_view path,
                       SealedBody build, ErrorCompletion complete);
};
