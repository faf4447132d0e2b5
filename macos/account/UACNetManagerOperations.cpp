// The account service operations of UACNetManager: each builds its data keys, wraps them in the
// body envelope and sends them through the one sender of the request road.
#include <memory>
#include <utility>

#include "macos/account/BindRecords.h"
#include "macos/account/DeviceRecords.h"
#include "macos/account/DevicesModel.h"
#include "macos/account/ShareRecords.h"
#include "macos/account/UACNetManager.h"
#include "macos/net/BaseNetManager.h"
#include "macos/net/EmailCheckModel.h"
#include "macos/net/NetAPI.h"
#include "macos/net/NetManager.h"
#include "macos/net/NetPaths.h"
#include "macos/net/NetRequest.h"
#include "macos/session/AppUtils.h"
#include "macos/session/Login.h"
#include "platform/crypto/Crypto.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/http/WebUrl.h"

using platform::Json;

namespace {

// The client identity values and the envelope; the base manager holds no state.
const BaseNetManager& base() {
    // The instance is built on the first call and then shared by all the callers in this file.
    // Handing it out as const means a body builder can read the identity values but cannot change
    // them.
    static const BaseNetManager instance;
    return instance;
}

// Begins a body as an explicit object, not a null value. This matters most for fetchDeviceList,
// which adds no keys of its own and still has to pass an object to the envelope.
Json object() {
    return Json::object();
}

// The client's agent name and token, in that order, as most bodies carry them; a body whose
// members come in another order sets them itself.
void addAgent(Json& data) {
    // Both values are written by key, so calling this on a body that already holds them replaces
    // them. Where the call stands among the other assignments sets where the pair is added to the
    // body.
    data["agentName"] = base().agentName();
    data["agentToken"] = base().agentToken();
}

}  // namespace

// ---- sealing --------------------------------------------------------------------------------

std::optional<std::string> UACNetManager::encryptedMessage(
    const std::string& message, const std::optional<std::string>& serverPubKey,
    const std::optional<std::string>& clientSecretKey, const std::string& nonce) {
    // Both halves of the key pair are needed to seal: the server's public key and the client's
    // secret key. A missing half gives nullopt, and the caller decides whether that stops the
    // request or leaves the password field empty.
    if (!serverPubKey || !clientSecretKey) {
        return std::nullopt;
    }
    // The keys arrive in the standard Base64 alphabet, while the sealed text leaves in the
    // URL-safe one, so the two forms must not be swapped. The bytes FB FF, for example, read
    // "+/8=" in the standard form and "-_8=" in the URL-safe form.
    const auto serverKey = platform::base64Decode(*serverPubKey, platform::Base64Form::Standard);
    const auto clientKey = platform::base64Decode(*clientSecretKey, platform::Base64Form::Standard);
    // Text that does not decode is treated like a missing key, so the box call below never
    // dereferences an empty optional.
    if (!serverKey || !clientKey) {
        return std::nullopt;
    }
    // The box takes the raw nonce bytes, not their Base64 text. The receiver needs this same nonce
    // to open the box, so the body has to carry nonceText of exactly this value.
    const auto sealed = platform::boxEasy(message, nonce, *serverKey, *clientKey);
    if (!sealed) {
        return std::nullopt;
    }
    return platform::base64Encode(*sealed, platform::Base64Form::UrlSafePadded);
}

// Returns raw bytes, fit for encryptedMessage but not for a JSON string. A caller keeps this value
// for sealing and puts the result of nonceText in the body.
std::string UACNetManager::makeNonce() {
    return platform::boxNonce();
}

// Turns the raw nonce into the text form sent in bodies, with the same URL-safe padded alphabet as
// the sealed password beside it.
std::string UACNetManager::nonceText(const std::string& nonce) {
    return platform::base64Encode(nonce, platform::Base64Form::UrlSafePadded);
}

// ---- the road -------------------------------------------------------------------------------

template <class R>
void UACNetManager::post(std::string_view path, Json data, Completion<R> complete) {
    // The path is copied into a string here, so the view only has to be valid during this call.
    // The template is defined in this source file, so another source file cannot instantiate it
    // from the header alone.
    NetManager::shared().send(UACNetRequest<R>(std::string(path), base().basicParams(data)),
                              std::move(complete));
}

// Works like post, but names the portal as the host. It serves the node queries, whose replies
// supply the address that account requests are then sent to, so they cannot depend on that address
// themselves.
template <class R>
void UACNetManager::postPortal(std::string_view path, Json data, Completion<R> complete) {
    // The portal address is read for each request, so a change to it takes effect with the next
    // query.
    NetManager::shared().send(DynamicUrlNetRequest<R>(NetAPI::shared().uacPortalUrl(),
                                                      std::string(path), base().basicParams(data)),
                              std::move(complete));
}

// For operations whose caller needs to know only whether the request failed. The reply is read as
// a ResultModel, and no record is handed on.
void UACNetManager::postError(std::string_view path, Json data, ErrorCompletion complete) {
    // Wrapping the callback in the manager's own ErrorCompletion type states which kind of
    // completion is sent, since the other senders here pass one that also receives a record.
    NetManager::shared().send(
        UACNetRequest<ResultModel>(std::string(path), base().basicParams(data)),
        NetManager::ErrorCompletion(std::move(complete)));
}

// For replies that hold a list of records: R is the type of one element, not of the whole list,
// and the request goes through arrSend instead of send.
template <class R>
void UACNetManager::postList(std::string_view path, Json data, ListCompletion<R> complete) {
    NetManager::shared().arrSend(UACNetRequest<R>(std::string(path), base().basicParams(data)),
                                 std::move(complete));
}

// ---- challenges, sign-in, tokens ------------------------------------------------------------

void UACNetManager::challenge(const std::string& username, const std::string& action,
                              Completion<ChallengeModel> complete) {
    // Asks for the keys that seal a password. The action names the purpose, such as "signin",
    // "signup" or "resetpassword", and the name must be the one the following request uses,
    // because the keys are requested for that name.
    Json data = object();
    data["username"] = username;
    data["action"] = action;
    addAgent(data);
    data["vendor"] = AppUtils::appVendorCode;
    data["origin"] = base().origin();
    post<ChallengeModel>(ChallenageApi, std::move(data), std::move(complete));
}

// Challenge variant used for changing a password, binding an email and deleting an account. Unlike
// challenge, it sends the vendor code under "appVendorCode" and adds the account type.
void UACNetManager::innerChallenge(const std::string& username, const std::string& action,
                                   Completion<ChallengeModel> complete) {
    Json data = object();
    data["username"] = username;
    data["action"] = action;
    addAgent(data);
    data["appVendorCode"] = AppUtils::appVendorCode;
    data["origin"] = base().origin();
    // Read from the session when the request is built, so the current identity must already be set
    // to the account that the operation concerns.
    data["accountType"] = Login::curIdentType();
    post<ChallengeModel>("v3/inner-challenge", std::move(data), std::move(complete));
}

// Second half of the sign-in: it takes the challenge record, seals the password with its keys and
// asks for tokens. It stores nothing itself; login checks the reply and accepts the token set.
void UACNetManager::auth(const std::string& username, const std::string& password,
                         const std::optional<ChallengeModel>& challenge,
                         Completion<OauthModel> complete) {
    // Made before the challenge is looked at, because the body carries a nonce whether or not
    // sealing succeeds, and the sealed text and the nonce field must come from this one value.
    const std::string nonce = makeNonce();
    std::optional<std::string> sealed;
    if (challenge) {
        sealed =
            encryptedMessage(password, challenge->serverPubKey, challenge->clientSecretKey, nonce);
    }
    Json data = object();
    data["username"] = username;
    // When no sealed text could be made, the field goes out empty. The plain password is not used
    // as a fallback.
    data["password"] = sealed.value_or("");
    data["nonce"] = nonceText(nonce);
    addAgent(data);
    data["osName"] = "osx";
    data["modelName"] = base().modelName();
    data["clientId"] = "";
    data["clientSecret"] = "";
    data["grantType"] = "password";
    data["scope"] = "all";
    data["vendor"] = AppUtils::appVendorCode;
    data["origin"] = base().origin();
    post<OauthModel>(SignInApi, std::move(data), std::move(complete));
}

// Runs two requests in a row: the challenge, then auth with the keys it returned. An error in
// either ends the chain, and complete is called once on each path. The lambdas hold a bare this,
// so the manager must outlive both replies.
void UACNetManager::login(const std::string& username, const std::string& password,
                          ErrorCompletion complete) {
    // The converted name is captured and used for both requests, so that the keys and the sign-in
    // concern the same account name.
    const std::string name = setCNUsername(username);
    challenge(name, "signin",
              [this, name, password, complete = std::move(complete)](
                  std::optional<ChallengeModel> record, std::optional<ErrorModel> error) {
                  if (error) {
                      complete(std::move(error));
                      return;
                  }
                  // The inner lambda copies complete, because the outer lambda is not mutable and
                  // its captures are const there.
                  auth(name, password, record,
                       [this, complete](std::optional<OauthModel> oauth,
                                        std::optional<ErrorModel> error) {
                           if (error) {
                               complete(std::move(error));
                               return;
                           }
                           // A success that carries no usable token set would leave the
                           // caller believing it is signed in with nothing to sign in with.
                           if (!oauth || !oauth->accessToken || oauth->accessToken->empty() ||
                               !oauth->refreshToken || oauth->refreshToken->empty()) {
                               // This error is made here and did not come from the service. It is
                               // raised before acceptTokenSet, so an incomplete reply does not
                               // replace a token set that is already stored.
                               complete(ErrorModel(-1, "No token set in the sign-in reply"));
                               return;
                           }
                           // The tokens are stored before the caller hears of success, so the
                           // callback can send signed requests at once. The record can be moved
                           // because this completion does not pass it on.
                           acceptTokenSet(std::move(*oauth));
                           complete(std::nullopt);
                       });
              });
}

// Full sign-in in a fixed order: find the account's node, direct requests to it, log in there,
// then record the login. The callback gets true only after the last step; each earlier failure
// gives false.
void UACNetManager::signIn(const std::string& username, const std::string& password,
                           const std::string& crCode, const std::string& accoutType,
                           SignInCompletion complete) {
    // The country code is left empty and no extension map is given, so the lookup rests on the
    // name, the region code and the account type. The name goes as typed, since conversion happens
    // later in login.
    accountNode(username, crCode, "", accoutType, std::nullopt,
                [this, username, password, complete = std::move(complete)](
                    std::optional<AccessNodeModel> node, std::optional<ErrorModel> error) {
                    if (error) {
                        // A failed lookup also drops the node saved for this name, so a stale
                        // address is not kept for it. This holds for any error, a failed
                        // connection included.
                        Login::delUacNode(username);
                        complete(false, std::move(error));
                        return;
                    }
                    // Guards the two dereferences of node below. accountNode reports a reply
                    // without a node as an error, so that case normally ends in the branch above.
                    if (!node || !node->isFound()) {
                        complete(false, std::nullopt);
                        return;
                    }
                    // The address must be set before login starts, because the challenge and the
                    // sign-in are account requests and have to reach the node just found. If login
                    // then fails, both the address and the saved node stay as set here.
                    NetAPI::shared().setUacUrl(*node->uacNodeUrl);
                    Login::saveUacNode(username, *node);
                    login(username, password,
                          [username, password, complete](std::optional<ErrorModel> error) {
                              if (error) {
                                  complete(false, std::move(error));
                                  return;
                              }
                              // Reached only after login has stored a complete token set. It uses
                              // the name as typed, the same key under which the node was saved
                              // above, not the converted name that login sends.
                              Login::doLogin(username, password);
                              complete(true, std::nullopt);
                          });
                });
}

// Trades the stored refresh token for a new set. Both tokens are read when the request is built,
// so a set stored while the request is under way does not change what was sent.
void UACNetManager::refreshAccessToken(ErrorCompletion complete) {
    Json data = object();
    data["osName"] = "osx";
    addAgent(data);
    data["refreshToken"] = refreshToken();
    data["accessToken"] = accessToken();
    data["origin"] = base().origin();
    data["modelName"] = base().modelName();
    post<OauthModel>(RefreshTokenApi, std::move(data),
                     [this, complete = std::move(complete)](std::optional<OauthModel> oauth,
                                                            std::optional<ErrorModel> error) {
                         // On an error the stored set is left alone. The new set is in place
                         // before complete runs, so a caller can repeat its failed request
                         // straight from the callback.
                         if (!error && oauth) {
                             acceptTokenSet(std::move(*oauth));
                         }
                         complete(std::move(error));
                     });
}

// Asks the portal which node serves an account. On success the callback can rely on a record for
// which isFound holds, as signIn does when it reads the node's address.
void UACNetManager::accountNode(const std::string& username, const std::string& crCode,
                                const std::string& ctCode, const std::string& accoutType,
                                const std::optional<TextMap>& ext,
                                Completion<AccessNodeModel> complete) {
    Json data = object();
    data["username"] = username;
    data["crCode"] = crCode;
    data["ctCode"] = ctCode;
    data["accountType"] = accoutType;
    // Without a map the "ext" key is left out altogether, whereas an empty map is sent as an empty
    // object.
    if (ext) {
        Json map = object();
        for (const auto& [key, value] : *ext) {
            map[key] = value;
        }
        data["ext"] = std::move(map);
    }
    postPortal<AccessNodeModel>(
        AccountNodeQueryApi, std::move(data),
        [complete = std::move(complete)](std::optional<AccessNodeModel> node,
                                         std::optional<ErrorModel> error) {
            // A node without an address cannot be used: the caller hears so instead of going
            // on towards a host nobody named.
            if (!error && (!node || !node->isFound())) {
                // Turns a reply that is formally a success into an error, so callers need to
                // handle a missing node in one place only.
                complete(std::nullopt, ErrorModel(-1, "No account node in the reply"));
                return;
            }
            complete(std::move(node), std::move(error));
        });
}

// The request names no account and adds no keys of its own; what the body holds beyond that comes
// from the envelope.
void UACNetManager::fetchDeviceList(Completion<DevicesModel> complete) {
    post<DevicesModel>(DeviceListApi, object(), std::move(complete));
}

// ---- registration, passwords, verification --------------------------------------------------

void UACNetManager::fastSignin(const std::string& allyName, const std::string& allyToken,
                               const std::string& crCode, const std::string& ctCode,
                               Completion<OauthModel> complete) {
    // Signs in with a name and token from another identity provider, so there is no password to
    // seal and no challenge comes first. The agent name and token are set by hand because the
    // model name stands between them.
    Json data = object();
    data["allyName"] = allyName;
    data["allyToken"] = allyToken;
    data["agentName"] = base().agentName();
    data["modelName"] = base().modelName();
    data["agentToken"] = base().agentToken();
    data["crCode"] = crCode;
    data["ctCode"] = ctCode;
    post<OauthModel>(FastSignInApi, std::move(data),
                     [this, complete = std::move(complete)](std::optional<OauthModel> oauth,
                                                            std::optional<ErrorModel> error) {
                         if (error) {
                             complete(std::nullopt, std::move(error));
                             return;
                         }
                         if (oauth) {
                             // The set is copied, not moved as in login, because the same record
                             // is handed to the caller just below.
                             acceptTokenSet(*oauth);
                         }
                         complete(std::move(oauth), std::nullopt);
                     });
}

void UACNetManager::emailCheck(const std::string& email, Completion<EmailCheckModel> complete) {
    Json data = object();
    data["email"] = email;
    post<EmailCheckModel>(EmailBindCheckApi, std::move(data), std::move(complete));
}

// Shared by the two email binding replies. It does two independent things: it stores the tokens if
// both came, and it moves requests to a new node if the reply names a usable one. Either can
// happen without the other.
void UACNetManager::acceptEmailBindReply(const std::optional<OauthModel>& oauth,
                                         const std::string& nodeKey) {
    if (!oauth) {
        return;
    }
    // Stored only when both tokens arrived: a set with one token would leave the session
    // unable to sign or to refresh.
    if (oauth->accessToken && oauth->refreshToken) {
        acceptTokenSet(*oauth);
    }
    // The account now lives on the node its identity names; an address that is no https URL
    // could not serve as a request host, so it moves nothing.
    const auto& node = oauth->ident ? oauth->ident->uacNodeUrl : std::nullopt;
    if (node && platform::isHttpsUrl(*node)) {
        // The entry kept under this key belongs to the earlier node, so it is removed as requests
        // move to the new address. The key is the user name after a bind request and the email
        // after a verification.
        Login::delUacNode(nodeKey);
        NetAPI::shared().setUacUrl(*node);
    }
}

// Gets keys for the present user name, then sends the address to be bound. The password is
// optional, but the challenge is requested either way.
void UACNetManager::emailBindRequest(const std::string& username, const std::string& bindEmail,
                                     const std::string& identType, const std::string& allyCode,
                                     const std::string& needVerify, const std::string& needPwd,
                                     const std::optional<std::string>& password,
                                     Completion<OauthModel> complete) {
    innerChallenge(username, "emailbind",
                   [this, username, bindEmail, identType, allyCode, needVerify, needPwd, password,
                    complete = std::move(complete)](std::optional<ChallengeModel> keys,
                                                    std::optional<ErrorModel> error) mutable {
                       if (error) {
                           complete(std::nullopt, std::move(error));
                           return;
                       }
                       // The body carries the new address, not the user name. The user name serves
                       // for the challenge before it and as the node key when the reply is
                       // accepted.
                       Json data = object();
                       data["email"] = bindEmail;
                       data["agentToken"] = base().agentToken();
                       data["agentName"] = base().agentName();
                       data["modelName"] = base().modelName();
                       data["identType"] = identType;
                       data["allyCode"] = allyCode;
                       data["needVerify"] = needVerify;
                       data["needPwd"] = needPwd;
                       // Without a password there is no "pwdParam" key at all. With one, the
                       // sealed text and its nonce travel together in that nested object, so the
                       // receiver finds both values needed to open it.
                       if (password) {
                           const std::string nonce = makeNonce();
                           Json pwd = object();
                           pwd["password"] = (keys ? encryptedMessage(*password, keys->serverPubKey,
                                                                      keys->clientSecretKey, nonce)
                                                   : std::nullopt)
                                                 .value_or("");
                           pwd["nonce"] = nonceText(nonce);
                           data["pwdParam"] = std::move(pwd);
                       }
                       // The outer lambda is mutable so that complete can really be moved into
                       // this one; in a const lambda the move would make a copy.
                       post<OauthModel>(
                           "v3/email-bind-req", std::move(data),
                           [this, username, complete = std::move(complete)](
                               std::optional<OauthModel> oauth, std::optional<ErrorModel> error) {
                               if (error) {
                                   complete(std::nullopt, std::move(error));
                                   return;
                               }
                               // Runs before complete, so the caller finds the tokens and the
                               // request host already updated when it hears of success.
                               acceptEmailBindReply(oauth, username);
                               complete(std::move(oauth), std::nullopt);
                           });
                   });
}

// Finishes a binding with the code the user received. No password is involved, so a single request
// is enough, and its reply is treated like that of emailBindRequest.
void UACNetManager::emailBindVerify(const std::string& email, const std::string& verifyCode,
                                    Completion<OauthModel> complete) {
    Json data = object();
    data["email"] = email;
    data["verifyCode"] = verifyCode;
    addAgent(data);
    data["modelName"] = base().modelName();
    post<OauthModel>("v3/email-bind-verify", std::move(data),
                     [this, email, complete = std::move(complete)](
                         std::optional<OauthModel> oauth, std::optional<ErrorModel> error) {
                         if (error) {
                             complete(std::nullopt, std::move(error));
                             return;
                         }
                         // The node entry to drop is looked up under the email, since this call is
                         // not given another account name.
                         acceptEmailBindReply(oauth, email);
                         complete(std::move(oauth), std::nullopt);
                     });
}

// Common path of the password operations: ask gets the keys, the passwords are sealed, build makes
// the body and postError sends it. The path is held as a view until the challenge reply arrives,
// so it must refer to text that lives that long, such as a string literal.
void UACNetManager::sealedRequest(std::function<void(Completion<ChallengeModel>)> ask,
                                  std::vector<std::string> passwords, bool needKeys,
                                  std::string_view path, SealedBody build,
                                  ErrorCompletion complete) {
    ask([this, passwords = std::move(passwords), needKeys, path, build = std::move(build),
         complete = std::move(complete)](std::optional<ChallengeModel> keys,
                                         std::optional<ErrorModel> error) {
        if (error) {
            complete(std::move(error));
            return;
        }
        // Tests only that both key texts are present; decoding them is left to encryptedMessage.
        const bool haveKeys = keys && keys->serverPubKey && keys->clientSecretKey;
        // needKeys is true for changing and resetting a password, which stop here without keys.
        // The other callers pass false and go on, with an empty text in place of each sealed
        // password.
        if (needKeys && !haveKeys) {
            // Nothing to seal with: the password is not sent in any form.
            complete(ErrorModel(-1, "No keys in the challenge reply"));
            return;
        }
        const std::string nonce = makeNonce();
        std::vector<std::string> sealed;
        for (const auto& password : passwords) {
            // Adds exactly one entry per password, in the given order, even when sealing gives
            // nothing. The builders rely on this when they index: for {oldPsw, newPsw}, sealed[0]
            // is the old password and sealed[1] the new one.
            sealed.push_back((haveKeys ? encryptedMessage(password, keys->serverPubKey,
                                                          keys->clientSecretKey, nonce)
                                       : std::nullopt)
                                 .value_or(""));
        }
        // The body is built only now, after the challenge reply, so whatever a builder reads from
        // the session is as fresh as the request. The builder gets the nonce already in text form.
        postError(path, build(sealed, nonceText(nonce)), std::move(complete));
    });
}

// Creates an account with a password. The converted name goes into both the challenge and the
// body, so the keys match the account being created.
void UACNetManager::regist(const std::string& username, const std::string& password,
                           const std::string& crCode, const std::string& ctCode,
                           ErrorCompletion complete) {
    const std::string name = setCNUsername(username);
    // The builder runs after this method has returned, so it holds its values by copy. Capturing
    // the parameters by reference would leave it reading dead strings.
    SealedBody build = [name, crCode, ctCode](const std::vector<std::string>& sealed,
                                              const std::string& nonce) {
        Json data = object();
        data["username"] = name;
        data["password"] = sealed[0];
        data["nonce"] = nonce;
        addAgent(data);
        data["vendor"] = AppUtils::appVendorCode;
        data["origin"] = base().origin();
        data["crCode"] = crCode;
        data["ctCode"] = ctCode;
        return data;
    };
    auto ask = [this, name](Completion<ChallengeModel> done) {
        challenge(name, "signup", std::move(done));
    };
    // One password is passed, so the builder may read sealed[0] and nothing beyond it.
    sealedRequest(std::move(ask), {password}, false, SignUpApi, std::move(build),
                  std::move(complete));
}

void UACNetManager::smsSignup(const std::string& username, const std::string& password,
                              const std::string& verifyCode, const std::string& crCode,
                              const std::string& ctCode, ErrorCompletion complete) {
    const std::string name = setCNUsername(username);
    // Differs from the builder in regist by the verification code and by sending the vendor code
    // under "appVendorCode" instead of "vendor".
    SealedBody build = [name, verifyCode, crCode, ctCode](const std::vector<std::string>& sealed,
                                                          const std::string& nonce) {
        Json data = object();
        data["appVendorCode"] = AppUtils::appVendorCode;
        data["origin"] = base().origin();
        addAgent(data);
        data["username"] = name;
        data["password"] = sealed[0];
        data["nonce"] = nonce;
        data["verifyCode"] = verifyCode;
        data["crCode"] = crCode;
        data["ctCode"] = ctCode;
        return data;
    };
    // Uses the same "signup" action as regist; the two differ in the path and the body, not in the
    // challenge.
    auto ask = [this, name](Completion<ChallengeModel> done) {
        challenge(name, "signup", std::move(done));
    };
    sealedRequest(std::move(ask), {password}, false, SmsSignUpApi, std::move(build),
                  std::move(complete));
}

// The name is used for the challenge alone. The body does not repeat it and carries the refresh
// token instead.
void UACNetManager::changePassword(const std::string& username, const std::string& oldPsw,
                                   const std::string& newPsw, ErrorCompletion complete) {
    const std::string name = setCNUsername(username);
    // Captures this because refreshToken() is read when the body is built. If the tokens are
    // renewed while the challenge is under way, the newer one is sent.
    SealedBody build = [this](const std::vector<std::string>& sealed, const std::string& nonce) {
        Json data = object();
        data["password"] = sealed[0];
        data["nonce"] = nonce;
        addAgent(data);
        data["osName"] = "osx";
        data["modelName"] = base().modelName();
        data["newPassword"] = sealed[1];
        data["refreshToken"] = refreshToken();
        return data;
    };
    auto ask = [this, name](Completion<ChallengeModel> done) {
        innerChallenge(name, "changepassword", std::move(done));
    };
    // The order of this list is a contract with the builder above: swapping the two would send the
    // new password as the current one. Missing keys end the operation before anything is sent to
    // this path.
    sealedRequest(std::move(ask), {oldPsw, newPsw}, true, "v3/change-password", std::move(build),
                  std::move(complete));
}

void UACNetManager::resetPassword(const std::string& username, const std::string& password,
                                  ErrorCompletion complete) {
    // The name is used as given, without setCNUsername, both here and in the challenge below. The
    // two must stay alike, so a conversion added to one has to be added to the other.
    SealedBody build = [username](const std::vector<std::string>& sealed,
                                  const std::string& nonce) {
        Json data = object();
        data["password"] = sealed[0];
        data["nonce"] = nonce;
        addAgent(data);
        data["username"] = username;
        data["vendor"] = AppUtils::appVendorCode;
        data["origin"] = base().origin();
        return data;
    };
    auto ask = [this, username](Completion<ChallengeModel> done) {
        challenge(username, "resetpassword", std::move(done));
    };
    sealedRequest(std::move(ask), {password}, true, ResetPassword, std::move(build),
                  std::move(complete));
}

// Reset confirmed by a code sent to the user. It asks for keys with the same action as
// resetPassword but converts the name first and uses its own path.
void UACNetManager::smsResetPassword(const std::string& username, const std::string& password,
                                     const std::string& verifyCode, ErrorCompletion complete) {
    const std::string name = setCNUsername(username);
    SealedBody build = [name, verifyCode](const std::vector<std::string>& sealed,
                                          const std::string& nonce) {
        Json data = object();
        data["password"] = sealed[0];
        data["nonce"] = nonce;
        addAgent(data);
        data["username"] = name;
        data["vendor"] = AppUtils::appVendorCode;
        data["origin"] = base().origin();
        // The vendor code goes out twice, under "vendor" above and under this key, with the same
        // value.
        data["appVendorCode"] = AppUtils::appVendorCode;
        data["verifyCode"] = verifyCode;
        return data;
    };
    auto ask = [this, name](Completion<ChallengeModel> done) {
        challenge(name, "resetpassword", std::move(done));
    };
    // With needKeys set, a challenge reply without keys stops the reset, so an empty password is
    // not sent for want of keys.
    sealedRequest(std::move(ask), {password}, true, SmsResetPassword, std::move(build),
                  std::move(complete));
}

void UACNetManager::deleteAccount(const std::string& username, const std::string& password,
                                  ErrorCompletion complete) {
    const std::string name = setCNUsername(username);
    SealedBody build = [this, name](const std::vector<std::string>& sealed,
                                    const std::string& nonce) {
        Json data = object();
        data["username"] = name;
        data["password"] = sealed[0];
        data["nonce"] = nonce;
        addAgent(data);
        data["osName"] = "ios";
        data["modelName"] = base().modelName();
        data["clientId"] = "";
        data["clientSecret"] = "";
        data["refreshToken"] = refreshToken();
        data["vendor"] = AppUtils::appVendorCode;
        return data;
    };
    auto ask = [this, name](Completion<ChallengeModel> done) {
        innerChallenge(name, "logout", std::move(done));
    };
    sealedRequest(std::move(ask), {password}, false, LogoutApi, std::move(build),
                  std::move(complete));
}

// The name is converted as in regist, so the check concerns the same name that a registration
// would then use.
void UACNetManager::signupCheck(const std::string& username, ErrorCompletion complete) {
    Json data = object();
    data["username"] = setCNUsername(username);
    postError("v2/signup-check", std::move(data), std::move(complete));
}

// The action says what the code is for and is passed on unchecked, so the caller must supply a
// value the service knows.
void UACNetManager::verifyCode(const std::string& username, const std::string& action,
                               ErrorCompletion complete) {
    Json data = object();
    data["username"] = setCNUsername(username);
    data["action"] = action;
    postError("v2/verifycode", std::move(data), std::move(complete));
}

// Sends the name exactly as given, so a caller that registered under a converted name has to pass
// that form.
void UACNetManager::accountActive(const std::string& username, const std::string& verifyCode,
                                  ErrorCompletion complete) {
    Json data = object();
    data["username"] = username;
    data["verifyCode"] = verifyCode;
    postError(AccountActiveApi, std::move(data), std::move(complete));
}

// Tells the service to end the session named by the refresh token. This method does not clear the
// stored tokens, so the caller has to end the local session itself.
void UACNetManager::logout(ErrorCompletion complete) {
    Json data = object();
    addAgent(data);
    data["osName"] = "osx";
    data["modelName"] = base().modelName();
    data["refreshToken"] = refreshToken();
    data["vendor"] = AppUtils::appVendorCode;
    postError(SignoutApi, std::move(data), std::move(complete));
}

// Counterpart of fastSignin: the other provider's name and token identify the user, together with
// the current refresh token.
void UACNetManager::fastLogout(const std::string&, const std::string& allyName,
                               const std::string& allyToken, ErrorCompletion complete) {
    Json data = object();
    data["allyName"] = allyName;
    data["allyToken"] = allyToken;
    data["refreshToken"] = refreshToken();
    postError("v3/fast-logout", std::move(data), std::move(complete));
}

// ---- devices, sharing, groups ---------------------------------------------------------------

namespace {

// Builds a body whose values are all strings. If a key is given twice, the later pair wins. A
// value that may be absent does not fit here and is added afterwards, as in getCameraBindToken.
Json keys(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    Json data = Json::object();
    for (const auto& [key, value] : pairs) {
        data[key] = value;
    }
    return data;
}

}  // namespace

// Requests the token that a camera is bound with. The device id and product name may each be
// missing.
void UACNetManager::getCameraBindToken(const std::optional<std::string>& deviceId,
                                       const std::optional<std::string>& prodName,
                                       Completion<DeviceTokenModel> complete) {
    Json data = keys({{"agentName", base().agentName()}, {"agentToken", base().agentToken()}});
    // An absent value leaves its key out, so the service can tell "not given" from an empty text.
    if (deviceId) {
        data["deviceId"] = *deviceId;
    }
    if (prodName) {
        data["prodName"] = *prodName;
    }
    post<DeviceTokenModel>("v3/req-bind", std::move(data), std::move(complete));
}

// Asks for the binding state by device id, for when the device is already known; checkBindStatus
// asks by the bind token instead. Both replies are read as the same record.
void UACNetManager::getCameraBindStatus(const std::string& deviceId,
                                        Completion<DeviceBindStatus> complete) {
    post<DeviceBindStatus>("v3/bind-status", keys({{"deviceId", deviceId}}), std::move(complete));
}

void UACNetManager::checkBindStatus(const std::string& bindToken,
                                    Completion<DeviceBindStatus> complete) {
    post<DeviceBindStatus>("v3/check-bind", keys({{"bindToken", bindToken}}), std::move(complete));
}

// The new name travels under "name", and the device is identified by its id alone.
void UACNetManager::changeNickname(const std::string& deviceId, const std::string& nickname,
                                   ErrorCompletion complete) {
    postError("v3/change-alias-name", keys({{"deviceId", deviceId}, {"name", nickname}}),
              std::move(complete));
}

void UACNetManager::unbindCamera(const std::string& deviceId, const std::string& deviceType,
                                 ErrorCompletion complete) {
    postError("v3/unbind", keys({{"deviceId", deviceId}, {"deviceType", deviceType}}),
              std::move(complete));
}

void UACNetManager::shareCamera(const std::string& deviceId,
                                Completion<ShareCameraModel> complete) {
    post<ShareCameraModel>("v3/share-camera", keys({{"deviceId", deviceId}}), std::move(complete));
}

void UACNetManager::addQuadGroup(const std::string& name, ErrorCompletion complete) {
    postError("v1/group/add", keys({{"name", name}}), std::move(complete));
}

void UACNetManager::deleQuadGroup(const std::string& groupid, ErrorCompletion complete) {
    postError("v1/group/del", keys({{"groupid", groupid}}), std::move(complete));
}

// Sends a whole group as one nested object, where the other group operations send single values.
void UACNetManager::syncQuadGroup(const GroupsModel& group, ErrorCompletion complete) {
    Json json = Json::object();
    to_json(json, group);
    Json data = Json::object();
    // The "group" key is present in either case. If the conversion leaves something other than an
    // object, an empty text takes its place.
    data["group"] = json.is_object() ? json : Json("");
    postError("v1/group/sync", std::move(data), std::move(complete));
}

// The new name comes before the group id in the parameters. Both are plain strings, so the
// compiler does not catch swapped arguments.
void UACNetManager::renameQuadGroup(const std::string& name, const std::string& groupid,
                                    ErrorCompletion complete) {
    postError("v1/group/rename", keys({{"groupid", groupid}, {"name", name}}), std::move(complete));
}

// Places a device in one slot of a group. Slot, device id and group id are all strings, so their
// order at the call site has to be checked by eye.
void UACNetManager::QuadGroupaddDevice(const std::string& slot, const std::string& did,
                                       const std::string& groupid, ErrorCompletion complete) {
    postError("v1/group/add-entry", keys({{"groupid", groupid}, {"slot", slot}, {"did", did}}),
              std::move(complete));
}

// The entry is found by group and slot alone, so no device id is needed to empty a slot.
void UACNetManager::QuadGroupDeleDevice(const std::string& slot, const std::string& groupid,
                                        ErrorCompletion complete) {
    postError("v1/group/del-entry", keys({{"groupid", groupid}, {"slot", slot}}),
              std::move(complete));
}

void UACNetManager::bindInviteCamera(const std::string& inviteCode, ErrorCompletion complete) {
    postError(BindInviteCameraApi, keys({{"inviteCode", inviteCode}}), std::move(complete));
}

void UACNetManager::unbindInvitedCamera(const std::string& deviceId, ErrorCompletion complete) {
    postError("v3/unbind-invite-camera", keys({{"deviceId", deviceId}}), std::move(complete));
}

// Names the share by its invite code, while disableShareEntry and enableShareEntry name it by the
// receiver's uid. The two are not interchangeable.
void UACNetManager::deleteShareEntry(const std::string& deviceId, const std::string& inviteCode,
                                     ErrorCompletion complete) {
    postError("v1/delete-share-entry", keys({{"deviceId", deviceId}, {"inviteCode", inviteCode}}),
              std::move(complete));
}

void UACNetManager::deleteShareAll(const std::string& deviceId, ErrorCompletion complete) {
    postError("v3/delete-share-all", keys({{"deviceId", deviceId}}), std::move(complete));
}

// Paired with enableShareEntry, which sends the same two keys to the opposite path; a change to
// the keys here belongs there too.
void UACNetManager::disableShareEntry(const std::string& deviceId, const std::string& receiverUid,
                                      ErrorCompletion complete) {
    postError("v3/disable-share-entry",
              keys({{"deviceId", deviceId}, {"receiverUid", receiverUid}}), std::move(complete));
}

void UACNetManager::enableShareEntry(const std::string& deviceId, const std::string& receiverUid,
                                     ErrorCompletion complete) {
    postError("v3/enable-share-entry", keys({{"deviceId", deviceId}, {"receiverUid", receiverUid}}),
              std::move(complete));
}

void UACNetManager::getShareInvitesInfo(const std::string& deviceId,
                                        Completion<ShareUserInviteModel> complete) {
    post<ShareUserInviteModel>("v1/get-share-info", keys({{"deviceId", deviceId}}),
                               std::move(complete));
}

// This path takes the device id under "did", not under "deviceId" as most device operations here
// do. pinnerDel does the same.
void UACNetManager::pinnerAdd(const std::string& deviceId, ErrorCompletion complete) {
    postError("v1/pinner/add", keys({{"did", deviceId}}), std::move(complete));
}

void UACNetManager::pinnerDel(const std::string& deviceId, ErrorCompletion complete) {
    postError("v1/pinner/del", keys({{"did", deviceId}}), std::move(complete));
}

namespace {

// The share-entry operations send the caller's map as it is; anything but an object would not
// be a map of keys, so it goes as an empty one.
Json mapData(const Json& data) {
    // Null, an array or a plain value all become an empty object. The caller is not told of the
    // replacement, and the request is still sent.
    return data.is_object() ? data : Json::object();
}

}  // namespace

// Of the operations that send the caller's map, this one returns a single record, so it uses post.
// The keys inside the map are the caller's responsibility, since nothing here checks them.
void UACNetManager::createNewShare(const Json& data, Completion<ShareSendReceiverModel> complete) {
    post<ShareSendReceiverModel>("v3/add-share-entry", mapData(data), std::move(complete));
}

void UACNetManager::modifyNewShare(const Json& data, ErrorCompletion complete) {
    postError("v1/set-share-entry", mapData(data), std::move(complete));
}

void UACNetManager::delNewShare(const Json& data, ErrorCompletion complete) {
    postError("v3/del-share-entry", mapData(data), std::move(complete));
}

void UACNetManager::receiveNewShare(const Json& data, ErrorCompletion complete) {
    postError("v3/receive-sharing", mapData(data), std::move(complete));
}

void UACNetManager::delReceiveNewShare(const Json& data, ErrorCompletion complete) {
    postError("v3/delete-sharing", mapData(data), std::move(complete));
}

// Lists the shares the user has given out, with one ShareSendReceiverModel for each entry;
// getShareReceiveInfo reads the opposite direction into the same type.
void UACNetManager::getShareSendInfo(const Json& data,
                                     ListCompletion<ShareSendReceiverModel> complete) {
    postList<ShareSendReceiverModel>("v3/share-sending-info", mapData(data), std::move(complete));
}

void UACNetManager::getShareReceiveInfo(const Json& data,
                                        ListCompletion<ShareSendReceiverModel> complete) {
    postList<ShareSendReceiverModel>("v3/share-receiving-info", mapData(data), std::move(complete));
}

// Finds a node by region and country code alone, with no account name. Unlike accountNode, it
// passes the reply on as it comes, so the caller must check that a node was found before using its
// address.
void UACNetManager::baseNode(const std::string& crCode, const std::string& ctCode,
                             Completion<AccessNodeModel> complete) {
    postPortal<AccessNodeModel>(
        "v1/base-node-query", keys({{"crCode", crCode}, {"ctCode", ctCode}}), std::move(complete));
}
