#pragma once
// What the game asks of its ad controller. It lives beside the ad networks so that the match and the shell
// depend only on this layer; the ad controller (monetization) implements it and sets `Instance` when it wakes.
// Without one, no rewarded ad is available and every request shows nothing.
namespace tb {

class AdService {
public:
    virtual ~AdService() = default;
    static inline AdService* Instance = nullptr;

    // A rewarded ad has loaded and a show now would play it (ads on, its network switched on).
    virtual bool RewardedAvailable() = 0;
    virtual void ShowRewardedVideo() = 0;
    virtual void ShowBannerAds() = 0;
    virtual void ShowInterstitialAds() = 0;
    virtual void ShowInterstitialForPause() = 0;
    virtual void MoreGames() = 0;
    virtual void RateUs() = 0;
    virtual void PrivacyPolicy() = 0;
};

}  // namespace tb
