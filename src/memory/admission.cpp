#include "memory/admission.h"

#include <algorithm>
#include <utility>

namespace cw {

AdmissionGate::AdmissionGate(std::uint64_t budget, Reclaimable cache,
                             std::function<std::uint64_t()> headroom, MemoryInUseProbe in_use)
    : budget_(budget),
      cache_(std::move(cache)),
      headroom_(std::move(headroom)),
      in_use_(std::move(in_use)) {
  if (in_use_.used) quiet_ = OwnInUseLocked();
}

void AdmissionGate::SetRoomLocked() {
  if (cache_.room) cache_.room(budget_ > in_flight_ ? budget_ - in_flight_ : 0);
}

std::uint64_t AdmissionGate::OwnInUseLocked() const {
  const std::uint64_t used = in_use_.used();
  const std::uint64_t cached = cache_.held ? cache_.held() : 0;
  return used > cached ? used - cached : 0;
}

bool AdmissionGate::FitsInUseLocked(std::uint64_t bytes) {
  const auto expected = [&] {
    const std::uint64_t cached = cache_.held ? cache_.held() : 0;
    return std::max(in_use_.used(), quiet_ + in_flight_ + cached) + bytes;
  };
  std::uint64_t need = expected();
  if (need <= in_use_.limit) return true;
  // The run's own spare memory goes first: what the allocator keeps of
  // freed blocks, then the cache's blocks, when that makes it fit.
  if (in_use_.give_back) {
    in_use_.give_back();
    need = expected();
    if (need <= in_use_.limit) return true;
  }
  const std::uint64_t cached = cache_.held ? cache_.held() : 0;
  const std::uint64_t excess = need - in_use_.limit;
  if (excess > cached || !cache_.trim_to) return false;
  cache_.trim_to(cached - excess);
  return true;
}

bool AdmissionGate::FitsLocked(std::uint64_t bytes) {
  if (in_flight_ == 0) {
    // Alone: it goes ahead; the cache is cut to what is left beside it, and
    // what is in use now is the program's own.
    if (cache_.trim_to) cache_.trim_to(budget_ > bytes ? budget_ - bytes : 0);
    if (in_use_.used) {
      if (in_use_.give_back) in_use_.give_back();
      quiet_ = OwnInUseLocked();
    }
    return true;
  }
  if (in_flight_ + bytes > budget_) return false;
  // The cache's blocks are the run's own: what it holds could be given back.
  if (headroom_) {
    const std::uint64_t cached = cache_.held ? cache_.held() : 0;
    if (headroom_() + cached < bytes) return false;
  }
  const std::uint64_t room = budget_ - in_flight_ - bytes;
  if (cache_.held && cache_.held() > room) {
    cache_.trim_to(room);
    // What the cache could not give back (blocks taken meanwhile are in
    // flight already) is not waited for.
  }
  if (in_use_.used && !FitsInUseLocked(bytes)) {
    ++held_back_;
    return false;
  }
  return true;
}

std::uint64_t AdmissionGate::Acquire(std::uint64_t bytes, bool* alone) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  bool polling = false;
  const auto admitted = [&] {
    if (serving_ != ticket) return false;
    const std::uint64_t before = held_back_;
    const bool fits = FitsLocked(bytes);
    // Memory in use falls without a release (a photograph frees its
    // matches): held back by it, the request looks again now and then.
    polling = !fits && held_back_ != before;
    return fits;
  };
  while (!admitted()) {
    if (polling) {
      changed_.wait_for(lock, in_use_.poll);
    } else {
      changed_.wait(lock);
    }
  }
  ++serving_;
  if (alone != nullptr) *alone = in_flight_ == 0;
  in_flight_ += bytes;
  peak_ = std::max(peak_, in_flight_);
  SetRoomLocked();
  const std::uint64_t number = ++admissions_;
  lock.unlock();
  changed_.notify_all();
  return number;
}

bool AdmissionGate::TryAcquire(std::uint64_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (serving_ != next_ticket_ || !FitsLocked(bytes)) return false;
  in_flight_ += bytes;
  peak_ = std::max(peak_, in_flight_);
  SetRoomLocked();
  return true;
}

void AdmissionGate::Release(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    in_flight_ -= std::min(bytes, in_flight_);
    SetRoomLocked();
  }
  changed_.notify_all();
}

std::uint64_t AdmissionGate::Read(const std::uint64_t& field) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return field;
}

std::uint64_t AdmissionGate::in_flight() const { return Read(in_flight_); }

std::uint64_t AdmissionGate::peak_in_flight() const { return Read(peak_); }

std::uint64_t AdmissionGate::admissions() const { return Read(admissions_); }

std::uint64_t AdmissionGate::held_back() const { return Read(held_back_); }

std::uint64_t AdmissionGate::waiting() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return next_ticket_ - serving_;
}

Admission::Admission(AdmissionGate* gate, std::uint64_t bytes) : gate_(gate), bytes_(bytes) {
  if (gate_ != nullptr) number_ = gate_->Acquire(bytes_, &alone_);
}

bool Admission::HadCompany() const {
  if (gate_ == nullptr) return false;
  return !alone_ || gate_->admissions() != number_ || gate_->in_flight() > bytes_;
}

Admission::~Admission() {
  if (gate_ != nullptr) gate_->Release(bytes_);
}

Admission::Admission(Admission&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      number_(other.number_),
      alone_(other.alone_) {}

Admission& Admission::operator=(Admission&& other) noexcept {
  if (this != &other) {
    if (gate_ != nullptr) gate_->Release(bytes_);
    gate_ = std::exchange(other.gate_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    number_ = other.number_;
    alone_ = other.alone_;
  }
  return *this;
}

void Admission::ShrinkTo(std::uint64_t bytes) {
  if (bytes >= bytes_) return;
  if (gate_ != nullptr) gate_->Release(bytes_ - bytes);
  bytes_ = bytes;
}

bool Admission::TryGrow(std::uint64_t bytes) {
  if (gate_ == nullptr) return false;
  if (!gate_->TryAcquire(bytes)) return false;
  bytes_ += bytes;
  return true;
}

}  // namespace cw
