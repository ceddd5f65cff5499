#!/usr/bin/perl
# The replaying part of the network test's hostile sender: it watches the loopback (a packet
# socket, which needs root or CAP_NET_RAW; without one it prints "replay: no capture" and ends)
# for the datagrams the client CLIENT sends to the host HOST's game port, and once the game runs
# (the client's COUNT-th data datagram) sends three of its own, 1 s later so that the original
# has been carried out. The first two come from the client's own address and port (written into
# the IP and UDP headers through a raw socket), as a sender on the way could forge them:
#   - the data datagram again, byte for byte (its data id is delivered already);
#   - its game message with its SafeID under a new data id: as a setup datagram, whose sequence
#     the running game no longer uses, under the id after the last one the client used there,
#     so the transport delivers it and only the driver's SafeID check stands in its way;
# the third, the same setup datagram under the id after that, from another port of the client's
# address (a second program on its computer), which the transport refuses.
# Prints "replay: watching" once it watches, then "replay: data id N", "replay: setup id N" and
# "replay: other port id N" and ends; gives up after LIMIT seconds.
# Usage: kvz_sim_net_replay.pl HOST CLIENT COUNT LIMIT
use strict;
use warnings;
use Socket qw(PF_INET SOCK_DGRAM SOCK_RAW inet_aton sockaddr_in);

my ($host, $client, $count, $limit) = @ARGV;
die "usage: kvz_sim_net_replay.pl HOST CLIENT COUNT LIMIT\n" unless defined $limit;
$| = 1;
my $game_port = 3000;
my ($data_type, $setup_type) = (3, 16);

# AF_PACKET, SOCK_RAW, every protocol (ETH_P_ALL in network order).
my $raw;
unless (socket($raw, 17, 3, 0x0300)) {
  print "replay: no capture\n";
  exit 0;
}
print "replay: watching\n";
my ($from, $to) = (inet_aton($host), inet_aton($client));
my %data_seen;
my $last_setup = 0;
my $client_port;
my $captured;
my $deadline = time + $limit;
while (time < $deadline) {
  my $rin = '';
  vec($rin, fileno($raw), 1) = 1;
  next unless select(my $rout = $rin, undef, undef, 0.5);
  my $frame;
  next unless defined recv($raw, $frame, 65535, 0);
  # The loopback's frames: a 14-byte link header, then IPv4 with UDP.
  next if length($frame) < 14 + 20 + 8 + 20;
  next unless unpack('n', substr($frame, 12, 2)) == 0x0800;
  my $ip = substr($frame, 14);
  my $ihl = (unpack('C', $ip) & 15) * 4;
  next unless unpack('C', substr($ip, 9, 1)) == 17;
  next unless substr($ip, 12, 4) eq $to && substr($ip, 16, 4) eq $from;
  my ($sport, $dport, $ulen) = unpack('n n n', substr($ip, $ihl, 6));
  next unless $dport == $game_port;
  $client_port = $sport;
  my $datagram = substr($ip, $ihl + 8, $ulen - 8);
  next if length($datagram) < 20;
  my ($type, $destination, $source, $id) = unpack('V V V V', $datagram);
  if ($type == $setup_type && $id > $last_setup) {
    $last_setup = $id;
  } elsif ($type == $data_type && $source < 7 && !$data_seen{$id}++) {
    # Only a datagram that carries a game message (type, resent byte, SafeID).
    $captured = $datagram if keys(%data_seen) >= $count && length($datagram) >= 20 + 6;
  }
  last if defined $captured;
}
unless (defined $captured) {
  print "replay: no data datagram of the client seen\n";
  exit 1;
}
sleep 1;
my $address = sockaddr_in($game_port, $from);
# From the client's own address and port: an IPv4 header (the kernel fills in its length, id
# and checksum) and a UDP header without a checksum, before the datagram.
socket(my $forge, PF_INET, SOCK_RAW, 255) or die "replay: raw socket: $!\n";
sub forged {
  my ($datagram) = @_;
  my $udp = pack('n n n n', $client_port, $game_port, 8 + length($datagram), 0) . $datagram;
  my $ip = pack('C C n n n C C n', 0x45, 0, 0, 0, 0, 64, 17, 0) . $to . $from;
  send($forge, $ip . $udp, 0, $address) or die "replay: send: $!\n";
}
forged($captured);
my $id = unpack('V', substr($captured, 12, 4));
print "replay: data id $id\n";
my $setup = pack('V', $setup_type) . substr($captured, 4, 8) . pack('V', $last_setup + 1) . substr($captured, 16);
forged($setup);
print 'replay: setup id ', $last_setup + 1, "\n";
socket(my $udp, PF_INET, SOCK_DGRAM, 0) or die "replay: socket: $!\n";
bind($udp, sockaddr_in(0, $to)) or die "replay: bind $client: $!\n";
my $other = pack('V', $setup_type) . substr($captured, 4, 8) . pack('V', $last_setup + 2) . substr($captured, 16);
send($udp, $other, 0, $address) or die "replay: send: $!\n";
print 'replay: other port id ', $last_setup + 2, "\n";
exit 0;
